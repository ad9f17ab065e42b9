/*
 * Draws the bar on one terminal line: a carriage return goes back to the line's start and the new
 * text covers the old, so no line feed is written here.
 */
#include "cli/ProgressBar.h"

#include <algorithm>

namespace tessaro {

namespace {

constexpr int32_t kCells = 30;  // the bar's width; with its counts it stays within 80 columns
constexpr int32_t kWhole = 100;  // percent

} // namespace

void CProgressBar::show(int32_t done, int32_t total, const char* unit)
{
    // At least 1, so a total of zero cannot divide by zero; 64 bits keep part * kWhole from
    // overflowing.
    const int64_t whole = std::max(total, 1);
    const int64_t part = std::clamp<int64_t>(done, 0, whole);
    const auto percent = static_cast<int32_t>(part * kWhole / whole);
    // With 400 pages, 44 to 47 done all give 11%, so only the first of them draws.
    if (percent == m_percent && !m_text.empty()) return;
    m_percent = percent;
    const auto filled = static_cast<size_t>(part * kCells / whole);
    m_text = "[" + std::string(filled, '#') + std::string(static_cast<size_t>(kCells) - filled, '-') + "] "
           + std::string(percent < 10 ? 2 : percent < kWhole ? 1 : 0, ' ') + std::to_string(percent) + "%  "
           + std::to_string(done) + " of " + std::to_string(total) + " " + unit;
    m_cleared.clear();
    draw();
}

bool CProgressBar::clear()
{
    if (m_text.empty()) return false;
    // As many blanks as the text has characters, or its tail would stay visible.
    std::fputs(("\r" + std::string(m_text.size(), ' ') + "\r").c_str(), m_stream);
    std::fflush(m_stream);
    m_cleared = std::move(m_text);
    m_text.clear();
    return true;
}

void CProgressBar::redraw()
{
    if (m_cleared.empty()) return;
    m_text = std::move(m_cleared);
    m_cleared.clear();
    draw();
}

void CProgressBar::draw()
{
    std::fputs(("\r" + m_text).c_str(), m_stream);
    std::fflush(m_stream);
}

} // namespace tessaro
