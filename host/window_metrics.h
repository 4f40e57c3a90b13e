#pragma once

// The host window's placement, kept free of Qt and Win32 so both builds share the arithmetic.
struct WindowRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Logical pixels (96 DPI units) to the monitor's pixels: each product truncated toward zero.
WindowRect scaleWindowRect(int x, int y, int width, int height, double dpi);
