#pragma once

#include <string>

namespace tessaro {

// The one exception type of the reader and the stamping engine. Its message is
// the text a caller finally sees, so it is kept byte for byte as thrown.
class CPdfException {
public:
    explicit CPdfException(std::string message) : m_message(std::move(message)) {}
    CPdfException(const CPdfException&) = default;
    CPdfException& operator=(const CPdfException&) = default;
    virtual ~CPdfException() = default;

    virtual const std::string& message() const noexcept { return m_message; }

private:
    std::string m_message;
};

} // namespace tessaro
