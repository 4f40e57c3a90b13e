#pragma once

#include <chrono>
#include <functional>
#include <memory>

class BarcodeReader;
class Camera;

// The scanner view's waits.
struct ScannerTimings
{
    std::chrono::milliseconds frameInterval{500};  // one still picture per interval
    std::chrono::milliseconds scanStartDelay{200}; // from the end of start-up to the first tick
    std::chrono::milliseconds resumeDelay{500};    // from the application's resume to start-up
};

// What the scanner view reads pictures with: the device's camera and the detector library,
// unless a test hands stand-ins.
struct ScannerDevices
{
    std::function<std::unique_ptr<Camera>()> camera; // empty: Camera::create
    BarcodeReader *reader = nullptr;                 // null: BarcodeReader::native()
    ScannerTimings timings{};
};
