#pragma once

// Signs test PDFs the way signing programs do: a self-signed certificate,
// and an adbe.pkcs7.detached signature made with `openssl cms` over every
// byte of the file but the /Contents hex string, whose place and the
// /ByteRange are filled in afterwards. pdfsig reports such a file as
// "Signature is Valid".

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tessaro::test {

// Hex digits kept for the signature: a CMS signature with one RSA-2048
// certificate takes about 3,000.
constexpr size_t kSignatureHexDigits = 8192;

// The dictionary of a signature with its two places to fill: /Contents
// zeros and a /ByteRange of ten-digit fields. extraEntries go in too (a
// /Reference naming a DocMDP transform, say).
inline std::string signatureDictionary(const std::string& extraEntries = "")
{
    return "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /M (D:20260101000000Z) "
           "/ByteRange [0 0000000000 0000000000 0000000000] " + extraEntries
        + " /Contents <" + std::string(kSignatureHexDigits, '0') + "> >>";
}

inline bool haveSigningTools()
{
    return haveTool("openssl") && haveTool("pdfsig");
}

// Fills in the one signature dictionary of pdf: its /ByteRange, then the
// signature over those ranges. Records a test failure and returns pdf as it
// was when something fails.
inline std::string signPdf(const std::string& pdf, const TempDir& dir)
{
    const size_t range = pdf.rfind("/ByteRange [0 0000000000 0000000000 0000000000]");
    const size_t open = pdf.find("/Contents <", range) + 10;
    const size_t close = open + 1 + kSignatureHexDigits + 1;
    if (range == std::string::npos || open < 10 || close > pdf.size()) {
        ADD_FAILURE() << "no signature dictionary to fill in";
        return pdf;
    }
    std::string signedPdf = pdf;
    char fields[64];
    std::snprintf(fields, sizeof fields, "[0 %010zu %010zu %010zu]", open, close, pdf.size() - close);
    signedPdf.replace(range + 11, 36, fields);
    const std::string covered = signedPdf.substr(0, open) + signedPdf.substr(close);
    const std::string data = dir.write("signed-ranges.bin", covered);
    const std::string key = dir.file("key.pem");
    const std::string cert = dir.file("cert.pem");
    const std::string der = dir.file("signature.der");
    const CommandResult made = runCommand(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj '/CN=Tessaro Test Signer' -keyout " + quote(key)
        + " -out " + quote(cert) + " 2>&1 && openssl cms -sign -binary -nosmimecap -md sha256 -outform DER -in "
        + quote(data) + " -signer " + quote(cert) + " -inkey " + quote(key) + " -out " + quote(der) + " 2>&1");
    if (made.exitCode != 0) {
        ADD_FAILURE() << "openssl could not sign: " << made.output;
        return pdf;
    }
    const std::string signature = readFile(der);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : signature) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    if (hex.size() > kSignatureHexDigits) {
        ADD_FAILURE() << "signature longer than its place";
        return pdf;
    }
    signedPdf.replace(open + 1, hex.size(), hex);
    return signedPdf;
}

// pdfsig's verdict on the file's signatures ("Signature is Valid." per
// signature), with everything else it said.
inline std::string pdfsigReport(const std::string& path)
{
    return runCommand("pdfsig " + quote(path) + " 2>&1").output;
}

} // namespace tessaro::test
