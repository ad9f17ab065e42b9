#pragma once

#include <string>

namespace tessaro {

// Overwrites a secret's bytes, in a way the compiler may not leave out, and
// empties it, so that no copy of it is left in memory that is freed later.
void wipeSecret(std::string& secret) noexcept;

// Wipes a secret when the scope that used it ends, however it ends.
class CSecretWiper {
public:
    explicit CSecretWiper(std::string& secret) noexcept : m_secret(secret) {}
    ~CSecretWiper() { wipeSecret(m_secret); }
    CSecretWiper(const CSecretWiper&) = delete;
    CSecretWiper& operator=(const CSecretWiper&) = delete;

private:
    std::string& m_secret;
};

} // namespace tessaro
