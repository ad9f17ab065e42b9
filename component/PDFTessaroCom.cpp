/*
 * Turns each public call into an access to the CAutomationObject that m_object owns, so no setting
 * or result is held in this class itself. The puts write into its settings, where the next
 * stamping call finds them and the gets read them back. Some puts take a value as it comes; those
 * that answer a text ask CSettingRules or CPageList first and store only when the answer is empty.
 * Nothing here locks, so calls on one object must not overlap. Every method but the special
 * members follows m_object unchecked, so it needs an object that has not been moved from.
 */
#include "component/PDFTessaroCom.h"

#include "component/AutomationObject.h"
#include "component/ListRunner.h"
#include "component/SettingRules.h"
#include "stamp/PageList.h"

#include <optional>
#include <utility>

namespace tessaro {

// The special members are defined here, not in the header, because unique_ptr needs the complete
// CAutomationObject to delete it, and the header only declares that class.
PDFTessaroCom::PDFTessaroCom() : m_object(std::make_unique<CAutomationObject>()) {}
PDFTessaroCom::~PDFTessaroCom() = default;
// The move hands over the pointer and leaves the source's null. A reference from
// automationObjectOf stays good, as the object itself does not move.
PDFTessaroCom::PDFTessaroCom(PDFTessaroCom&&) noexcept = default;
// The object the target held is destroyed, and with it every reference taken to it.
PDFTessaroCom& PDFTessaroCom::operator=(PDFTessaroCom&&) noexcept = default;

// A friend of the class, as m_object is private. The reference lasts as long as the object behind
// it, and puts made through either side are seen by both.
CAutomationObject& automationObjectOf(PDFTessaroCom& com) noexcept
{
    return *com.m_object;
}

const CAutomationObject& automationObjectOf(const PDFTessaroCom& com) noexcept
{
    return *com.m_object;
}

std::string PDFTessaroCom::getPDFTessaroFile(const char* inputPath, const char* outputPath,
                                             const char* imagePath, const char* params)
{
    return m_object->getPDFTessaroFile(inputPath, outputPath, imagePath, params);
}

// The unchecked puts store any number, so put_opacity(250) reads back as 250. They share their
// fields with the checked puts, and the later call wins.
void PDFTessaroCom::put_startPage(int32_t value) { m_object->settings().startPage = value; }
void PDFTessaroCom::put_endPage(int32_t value) { m_object->settings().endPage = value; }
void PDFTessaroCom::put_startNumber(int32_t value) { m_object->settings().startNumber = value; }
void PDFTessaroCom::put_endNumber(int32_t value) { m_object->settings().endNumber = value; }
void PDFTessaroCom::put_nth(int32_t value) { m_object->settings().nth = value; }
// Any non-zero value becomes true, so a put of -1 reads back as 1.
void PDFTessaroCom::put_noforce(int32_t value) { m_object->settings().noforce = value != 0; }
void PDFTessaroCom::put_posh(int32_t value) { m_object->settings().posh = value; }
void PDFTessaroCom::put_posv(int32_t value) { m_object->settings().posv = value; }
void PDFTessaroCom::put_flipv(int32_t value) { m_object->settings().flipv = value != 0; }
void PDFTessaroCom::put_fliph(int32_t value) { m_object->settings().fliph = value != 0; }
// Building a std::string from null is undefined, so null becomes the empty text. By the header's
// rule that means right, not the default left.
void PDFTessaroCom::put_align(const char* value) { m_object->settings().align = value ? value : ""; }
void PDFTessaroCom::put_opacity(int32_t value) { m_object->settings().opacity = value; }
void PDFTessaroCom::put_width(int32_t value) { m_object->settings().width = value; }
void PDFTessaroCom::put_height(int32_t value) { m_object->settings().height = value; }
void PDFTessaroCom::put_send(int32_t value) { m_object->settings().send = value; }
void PDFTessaroCom::put_eend(int32_t value) { m_object->settings().eend = value; }
void PDFTessaroCom::put_useend(int32_t value) { m_object->settings().useend = value != 0; }

// Goes through setPassword because a plain assignment to the settings would skip overwriting the
// old secret.
void PDFTessaroCom::put_password(const char* value) { m_object->setPassword(value); }
// This flag and fullRewrite are stored independently: setting one does not clear the other.
void PDFTessaroCom::put_incremental(int32_t value) { m_object->settings().incremental = value != 0; }
void PDFTessaroCom::put_fullRewrite(int32_t value) { m_object->settings().fullRewrite = value != 0; }
void PDFTessaroCom::put_allowCertifiedChange(int32_t value) { m_object->settings().allowCertifiedChange = value != 0; }
void PDFTessaroCom::put_under(int32_t value) { m_object->settings().under = value != 0; }
void PDFTessaroCom::put_quiet(int32_t value) { m_object->settings().quiet = value != 0; }
void PDFTessaroCom::put_reproducible(int32_t value) { m_object->settings().reproducible = value != 0; }

std::string PDFTessaroCom::put_pages(const char* value)
{
    const std::string text = value ? value : "";
    // The empty text skips the check, since it means no list and must be able to clear an earlier
    // one.
    std::string problem = text.empty() ? std::string() : CPageList::check(text);
    if (problem.empty()) m_object->settings().pages = text;
    return problem;
}

// Stores the text the rule answers, not the caller's, so get_valign may spell it differently. Null
// is judged as the empty text.
std::string PDFTessaroCom::put_valign(const char* value)
{
    const std::optional<std::string> valign = CSettingRules::valign(value ? value : "");
    if (!valign) return CSettingRules::valignProblem(value ? value : "");
    m_object->settings().valign = *valign;
    return {};
}

// Writes the same field as put_align, but through the rule: "CENTER" is accepted here, while
// put_align would keep it as it stands.
std::string PDFTessaroCom::put_align_checked(const char* value)
{
    const std::optional<std::string> align = CSettingRules::align(value ? value : "");
    if (!align) return CSettingRules::alignProblem(value ? value : "");
    m_object->settings().align = *align;
    return {};
}

// 100 is stored; 101 answers a problem and leaves the old opacity in force.
std::string PDFTessaroCom::put_opacity_checked(int32_t value)
{
    std::string problem = CSettingRules::opacityProblem(value);
    if (problem.empty()) m_object->settings().opacity = value;
    return problem;
}

// The name passed tells the shared size rule which setting its message is about. -1 passes, -2
// does not.
std::string PDFTessaroCom::put_width_checked(int32_t value)
{
    std::string problem = CSettingRules::sizeProblem("width", value);
    if (problem.empty()) m_object->settings().width = value;
    return problem;
}

std::string PDFTessaroCom::put_height_checked(int32_t value)
{
    std::string problem = CSettingRules::sizeProblem("height", value);
    if (problem.empty()) m_object->settings().height = value;
    return problem;
}

// The header, the interface's help text, the manual page and the README
// name the cap on jobs at once.
static_assert(CListRunner::kMaxThreads == 32);

std::string PDFTessaroCom::put_jobs(int32_t value)
{
    std::string problem = CSettingRules::jobsProblem(value);
    if (problem.empty()) m_object->settings().jobs = value;
    return problem;
}

int32_t PDFTessaroCom::get_startPage() const { return m_object->settings().startPage; }
int32_t PDFTessaroCom::get_endPage() const { return m_object->settings().endPage; }
int32_t PDFTessaroCom::get_startNumber() const { return m_object->settings().startNumber; }
int32_t PDFTessaroCom::get_endNumber() const { return m_object->settings().endNumber; }
int32_t PDFTessaroCom::get_nth() const { return m_object->settings().nth; }
int32_t PDFTessaroCom::get_noforce() const { return m_object->settings().noforce ? 1 : 0; }
int32_t PDFTessaroCom::get_posh() const { return m_object->settings().posh; }
int32_t PDFTessaroCom::get_posv() const { return m_object->settings().posv; }
int32_t PDFTessaroCom::get_flipv() const { return m_object->settings().flipv ? 1 : 0; }
int32_t PDFTessaroCom::get_fliph() const { return m_object->settings().fliph ? 1 : 0; }
// Returned by value, so the caller's text outlasts the next put.
std::string PDFTessaroCom::get_align() const { return m_object->settings().align; }
int32_t PDFTessaroCom::get_opacity() const { return m_object->settings().opacity; }
int32_t PDFTessaroCom::get_width() const { return m_object->settings().width; }
int32_t PDFTessaroCom::get_height() const { return m_object->settings().height; }
int32_t PDFTessaroCom::get_send() const { return m_object->settings().send; }
int32_t PDFTessaroCom::get_eend() const { return m_object->settings().eend; }
int32_t PDFTessaroCom::get_useend() const { return m_object->settings().useend ? 1 : 0; }
// Never looks at the settings. Code that saves and restores settings through gets and puts must
// carry the password itself, as putting this answer back replaces the one held.
std::string PDFTessaroCom::get_password() const { return {}; }
int32_t PDFTessaroCom::get_incremental() const { return m_object->settings().incremental ? 1 : 0; }
int32_t PDFTessaroCom::get_fullRewrite() const { return m_object->settings().fullRewrite ? 1 : 0; }
int32_t PDFTessaroCom::get_allowCertifiedChange() const { return m_object->settings().allowCertifiedChange ? 1 : 0; }
std::string PDFTessaroCom::get_pages() const { return m_object->settings().pages; }
std::string PDFTessaroCom::get_valign() const { return m_object->settings().valign; }
int32_t PDFTessaroCom::get_under() const { return m_object->settings().under ? 1 : 0; }
int32_t PDFTessaroCom::get_quiet() const { return m_object->settings().quiet ? 1 : 0; }
int32_t PDFTessaroCom::get_jobs() const { return m_object->settings().jobs; }
int32_t PDFTessaroCom::get_reproducible() const { return m_object->settings().reproducible ? 1 : 0; }
std::string PDFTessaroCom::get_lastWarnings() const { return m_object->lastWarnings(); }
std::string PDFTessaroCom::get_lastError() const { return m_object->lastError(); }

void PDFTessaroCom::setProgressCallback(ProgressCallback callback)
{
    m_object->setProgressCallback(std::move(callback));
}

void PDFTessaroCom::setProgressToStandardOutput()
{
    m_object->setProgressToStandardOutput();
}

// The callback stays for later calls until another replaces it or the object ends, so whatever it
// captures by reference must live that long.
void PDFTessaroCom::setFileCallback(FileCallback callback)
{
    m_object->setFileCallback(std::move(callback));
}

void PDFTessaroCom::setStepCallback(StepCallback callback)
{
    m_object->setStepCallback(std::move(callback));
}

} // namespace tessaro
