#pragma once

class QWidget;

// The process's first use of text costs tens of milliseconds in one turn of the event loop: the
// font database read, each face opened, its first line shaped and its glyphs drawn. Whichever
// screen is opened first would pay it while the user waits. Once the root has painted its first
// frame, the type scale's fonts (and the icon font) are used here instead, one face per turn.
class TextWarmUp final
{
public:
    TextWarmUp() = delete;

    // Starts the warm-up after `root`'s first paint; once per process.
    static void afterFirstPaint(QWidget *root);
    // Whether every piece has run.
    static bool done();
};
