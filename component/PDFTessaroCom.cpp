#include "component/PDFTessaroCom.h"

#include "component/AutomationObject.h"

#include <utility>

namespace tessaro {

PDFTessaroCom::PDFTessaroCom() : m_object(std::make_unique<CAutomationObject>()) {}
PDFTessaroCom::~PDFTessaroCom() = default;
PDFTessaroCom::PDFTessaroCom(PDFTessaroCom&&) noexcept = default;
PDFTessaroCom& PDFTessaroCom::operator=(PDFTessaroCom&&) noexcept = default;

CAutomationObject& automationObjectOf(PDFTessaroCom& com) noexcept
{
    return *com.m_object;
}

std::string PDFTessaroCom::getPDFTessaroFile(const char* inputPath, const char* outputPath,
                                             const char* imagePath, const char* params)
{
    return m_object->getPDFTessaroFile(inputPath, outputPath, imagePath, params);
}

void PDFTessaroCom::put_startPage(int32_t value) { m_object->settings().startPage = value; }
void PDFTessaroCom::put_endPage(int32_t value) { m_object->settings().endPage = value; }
void PDFTessaroCom::put_startNumber(int32_t value) { m_object->settings().startNumber = value; }
void PDFTessaroCom::put_endNumber(int32_t value) { m_object->settings().endNumber = value; }
void PDFTessaroCom::put_nth(int32_t value) { m_object->settings().nth = value; }
void PDFTessaroCom::put_noforce(int32_t value) { m_object->settings().noforce = value != 0; }
void PDFTessaroCom::put_posh(int32_t value) { m_object->settings().posh = value; }
void PDFTessaroCom::put_posv(int32_t value) { m_object->settings().posv = value; }
void PDFTessaroCom::put_flipv(int32_t value) { m_object->settings().flipv = value != 0; }
void PDFTessaroCom::put_fliph(int32_t value) { m_object->settings().fliph = value != 0; }
void PDFTessaroCom::put_align(const char* value) { m_object->settings().align = value ? value : ""; }
void PDFTessaroCom::put_opacity(int32_t value) { m_object->settings().opacity = value; }
void PDFTessaroCom::put_width(int32_t value) { m_object->settings().width = value; }
void PDFTessaroCom::put_height(int32_t value) { m_object->settings().height = value; }
void PDFTessaroCom::put_send(int32_t value) { m_object->settings().send = value; }
void PDFTessaroCom::put_eend(int32_t value) { m_object->settings().eend = value; }
void PDFTessaroCom::put_useend(int32_t value) { m_object->settings().useend = value != 0; }

void PDFTessaroCom::setProgressCallback(ProgressCallback callback)
{
    m_object->setProgressCallback(std::move(callback));
}

void PDFTessaroCom::setProgressToStandardOutput()
{
    m_object->setProgressToStandardOutput();
}

void PDFTessaroCom::setFileCallback(FileCallback callback)
{
    m_object->setFileCallback(std::move(callback));
}

} // namespace tessaro
