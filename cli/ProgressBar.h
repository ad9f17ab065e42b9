#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tessaro {

// A bar on a line of a terminal that shows how far a run has come, redrawn
// in place ("[########----------]  40%  47 of 117 pages"). It stands in for
// the progress dots of a long run; whatever else is written to the terminal
// clears it first and draws it again after.
class CProgressBar {
public:
    // Runs this long are long enough for a bar. Pages: below this the dots
    // (one per six pages) and "Processing" fit on one line of 80 columns.
    static constexpr int32_t kMinPages = 400;
    // Files of a list: below this their lines fit on a terminal's screen.
    static constexpr int32_t kMinFiles = 24;

    explicit CProgressBar(std::FILE* stream) : m_stream(stream) {}

    // Shows done of total in unit ("pages", "files"); the line is drawn
    // again only when its percentage changes, at most a hundred times a run.
    void show(int32_t done, int32_t total, const char* unit);
    // Takes the bar off its line, leaving the cursor at the line's start;
    // whether one was shown.
    bool clear();
    // Draws again the bar that clear() took away.
    void redraw();

private:
    void draw();

    std::FILE* m_stream;
    std::string m_text;     // the bar as last drawn; empty when none is shown
    std::string m_cleared;  // the bar clear() took away, for redraw
    int32_t m_percent = -1;
};

} // namespace tessaro
