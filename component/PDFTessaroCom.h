#pragma once

#include "StampSettings.h"
#include "platform/FileSystem.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessaro {

class CStampJob;

// The automation object: keeps the stamping settings between calls and stamps
// one PDF, or every PDF named in a ".txt" list, per call. No failure escapes a
// call: the answer is the empty text on success and the failure message
// otherwise. Texts are byte strings; an absent text is a null pointer.
class PDFTessaroCom {
public:
    PDFTessaroCom() = default;

    std::string getPDFTessaroFile(const char* inputPath, const char* outputPath,
                                  const char* imagePath, const char* params);

    // Property puts. The four flags store true for any non-zero value.
    void put_startPage(int32_t value) { m_settings.startPage = value; }
    void put_endPage(int32_t value) { m_settings.endPage = value; }
    void put_startNumber(int32_t value) { m_settings.startNumber = value; }
    void put_endNumber(int32_t value) { m_settings.endNumber = value; }
    void put_nth(int32_t value) { m_settings.nth = value; }
    void put_noforce(int32_t value) { m_settings.noforce = value != 0; }
    void put_posh(int32_t value) { m_settings.posh = value; }
    void put_posv(int32_t value) { m_settings.posv = value; }
    void put_flipv(int32_t value) { m_settings.flipv = value != 0; }
    void put_fliph(int32_t value) { m_settings.fliph = value != 0; }
    void put_align(const char* value) { m_settings.align = value ? value : ""; }
    void put_opacity(int32_t value) { m_settings.opacity = value; }
    void put_width(int32_t value) { m_settings.width = value; }
    void put_height(int32_t value) { m_settings.height = value; }
    void put_send(int32_t value) { m_settings.send = value; }
    void put_eend(int32_t value) { m_settings.eend = value; }
    void put_useend(int32_t value) { m_settings.useend = value != 0; }

    const CStampSettings& settings() const noexcept { return m_settings; }

    // Handles the call when inputPath names a ".txt" list; false otherwise.
    bool runList(const std::string& inputPath, const std::string& outputPath,
                 const char* imagePath, const char* params);
    // Runs one job; on failure its message is left in the result text.
    bool runSingle(const std::string& inputPath, const std::string& outputPath,
                   const char* imagePath, const char* params);
    void copySettingsTo(CStampJob& job, const std::string& inputPath,
                        const std::string& outputPath, const char* imagePath) const;

    const std::string& resultText() const noexcept { return m_resultText; }

private:
    CStampSettings m_settings;
    std::string m_resultText;
    // The list file while a list call runs: no line's output may replace it.
    std::optional<platform::FileIdentity> m_listIdentity;
};

} // namespace tessaro
