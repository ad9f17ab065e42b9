#pragma once

// Shared by the tests of objects copied from a second document: an output
// assembled by hand around what the importer and the page stamp write, and
// a comparison of a copied object graph with its source through our reader.

#include "reader/InputFile.h"
#include "reader/PdfArray.h"
#include "reader/PdfCrypt.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocument.h"
#include "reader/PdfStream.h"
#include "reader/TextUtil.h"
#include "stamp/OutputEncryptor.h"
#include "stamp/OutputFile.h"
#include "stamp/RewriteWriter.h"
#include "stamp/StampSeed.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/PdfEncryption.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaro::test {

// The key an encrypted output takes: the dictionary written into it, the
// first /ID element the key is made from, and the key itself as our reader
// found it in a document encrypted so.
struct OutputKey {
    std::string dictionary;
    std::string firstId;
    std::shared_ptr<const CPdfCrypt> crypt;

    // AES-128 under the empty user password, which every reader opens.
    static OutputKey aes(const TempDir& dir)
    {
        const std::string id = "output key id 16";
        const TestEncryption encryption(4, "", "owner", id);
        // The dictionary is object 1, as in the output (HandOutput writes it
        // first): the key leaves that number's strings in the clear.
        PdfBuilder pdf;
        pdf.object(1, encryption.dictionary());
        pdf.object(2, "<< /Type /Catalog /Pages 3 0 R >>");
        pdf.object(3, "<< /Type /Pages /Kids [] /Count 0 >>");
        pdf.xrefTable("/Root 2 0 R /Encrypt 1 0 R /ID [<" + hexDigits(id) + "> <" + hexDigits(id) + ">]");
        CPdfDocument document;
        document.open(dir.write("key.pdf", pdf.bytes()));
        return OutputKey{encryption.dictionary(), id, document.xref().sharedCrypt()};
    }
};

// A new PDF: a header, the objects the test and the units under test add
// as new objects of one writer, one table and a trailer.
class HandOutput {
public:
    explicit HandOutput(const std::string& path, const std::optional<OutputKey>& key = std::nullopt)
        : m_writer(m_file)
    {
        m_file.open(path, {});
        m_file.write("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
        m_writer.startNewObjectsAt(1);
        if (key) encryptWith(*key);
    }

    COutputWriter& writer() { return m_writer; }

    int32_t add(const std::string& body)
    {
        const int32_t number = m_writer.dealNumber();
        m_writer.writeNewObject(number, " 0 obj\n" + body + "\nendobj\n");
        return number;
    }
    int32_t addStream(const std::string& data)
    {
        return add("<</Length " + std::to_string(data.size()) + ">>stream\n" + data + "\nendstream");
    }
    // A document of one page of w by h points whose content and resources
    // are given; catalogEntries go into its catalog.
    void finishWithPage(double w, double h, const std::string& resources, const std::string& content,
                        const std::string& catalogEntries = "")
    {
        const int32_t contents = addStream(content);
        const int32_t pages = m_writer.dealNumber();
        const int32_t page = add("<</Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 "
                                 + std::to_string(w) + " " + std::to_string(h) + "] /Resources " + resources
                                 + " /Contents " + std::to_string(contents) + " 0 R>>");
        m_writer.writeNewObject(pages, " 0 obj\n<</Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1>>\nendobj\n");
        m_trailer.rootNum = add("<</Type /Catalog /Pages " + std::to_string(pages) + " 0 R " + catalogEntries + ">>");
        m_writer.finish(m_noEntries, m_trailer);
        m_file.close();
    }

private:
    // The encryption dictionary is in the clear, as readers read it.
    void encryptWith(const OutputKey& key)
    {
        m_encryptor = std::make_unique<COutputEncryptor>(key.crypt, m_noEntries, m_seed);
        m_writer.encryptor = m_encryptor.get();
        const int32_t number = m_writer.dealNumber();
        m_writer.beginObject(number);
        m_writer.writeObjectNumber(number);
        m_file.write(" 0 obj\n" + key.dictionary + "\nendobj\n");
        m_trailer.encrypt = std::to_string(number) + " 0 R";
        m_trailer.id = "[<" + hexDigits(key.firstId) + "> <" + hexDigits(key.firstId) + ">]";
    }

    COutputFile m_file;
    CRewriteWriter m_writer;
    XrefTable m_noEntries;
    CStampSeed m_seed = CStampSeed::system();
    std::unique_ptr<COutputEncryptor> m_encryptor;
    OutputTrailer m_trailer;
};

// All of a stream value's data as it reads.
inline std::string allData(const CPdfObject& stream)
{
    std::string out;
    CPdfStream& data = *stream.stream();
    data.rewind();
    unsigned char chunk[4096];
    for (size_t got; (got = data.readBytes(chunk, sizeof chunk)) > 0;) out.append(reinterpret_cast<char*>(chunk), got);
    return out;
}

// Whether a copied graph is its source over again, read back through our
// reader from both files: the same kinds, numbers, names and strings byte
// for byte, references mapped one to one (a cycle meets a pair seen
// before), streams decoding to the same data with the same dictionaries
// but /Length and a /Crypt filter, and what the copy leaves out
// (references to pages, to no object, structure keys) null.
class GraphComparison {
public:
    GraphComparison(CPdfXref& source, CPdfXref& copy) : m_source(source), m_copy(copy) {}

    void compare(const CPdfObject& source, const CPdfObject& copy, const std::string& path)
    {
        if (source.kind() == kindReference || copy.kind() == kindReference) {
            compareReferences(source, copy, path);
            return;
        }
        ASSERT_EQ(source.kind(), copy.kind()) << path;
        switch (source.kind()) {
        case kindInteger: EXPECT_EQ(source.integer64(), copy.integer64()) << path; break;
        case kindReal: EXPECT_EQ(source.real(), copy.real()) << path; break;
        case kindBoolean: EXPECT_EQ(source.boolean(), copy.boolean()) << path; break;
        case kindString:
        case kindName: EXPECT_EQ(source.text(), copy.text()) << path; break;
        case kindArray: compareArrays(*source.array(), *copy.array(), path); break;
        case kindDictionary: compareDictionaries(*source.dictionary(), *copy.dictionary(), path, false); break;
        default: break;
        }
    }

    // Source objects reached, by number.
    size_t objectsReached() const { return m_sourceToCopy.size(); }
    std::vector<int32_t> copies() const
    {
        std::vector<int32_t> out;
        for (const auto& [source, copy] : m_sourceToCopy) out.push_back(copy);
        return out;
    }

private:
    static bool isPage(const CPdfObject& value)
    {
        const CPdfDict* dict = value.dictionary();
        return dict && (dict->get("Type").isName("Page") || dict->get("Type").isName("Pages"));
    }

    void compareReferences(const CPdfObject& source, const CPdfObject& copy, const std::string& path)
    {
        const CPdfObject target = source.kind() == kindReference
            ? m_source.fetchStoredObject(source.objectNumber(), source.generation()) : source;
        if (target.kind() == kindNull || isPage(target)) {
            // Left out: null, directly or as an object of its own.
            const CPdfObject copied = copy.resolve(&m_copy);
            EXPECT_EQ(copied.kind(), kindNull) << path;
            if (source.kind() == kindReference && copy.kind() == kindReference) note(source, copy, path);
            return;
        }
        ASSERT_EQ(source.kind(), kindReference) << path;
        ASSERT_EQ(copy.kind(), kindReference) << path;
        EXPECT_EQ(copy.generation(), 0) << path;
        if (!note(source, copy, path)) return;
        const CPdfObject copied = m_copy.fetchStoredObject(copy.objectNumber(), 0);
        const std::string here = path + " -> " + std::to_string(source.objectNumber());
        if (target.kind() == kindStream) {
            ASSERT_EQ(copied.kind(), kindStream) << here;
            compareStreams(source, copy, *target.stream()->dictionary(), *copied.stream()->dictionary(), here);
            return;
        }
        compare(target, copied, here);
    }

    // Whether the pair is new; a source object always maps to one copy and
    // back.
    bool note(const CPdfObject& source, const CPdfObject& copy, const std::string& path)
    {
        const auto [it, added] = m_sourceToCopy.emplace(source.objectNumber(), copy.objectNumber());
        EXPECT_EQ(it->second, copy.objectNumber()) << path << ": object " << source.objectNumber() << " copied twice";
        const auto [back, newCopy] = m_copyToSource.emplace(copy.objectNumber(), source.objectNumber());
        EXPECT_EQ(back->second, source.objectNumber()) << path << ": two objects copied as one";
        return added;
    }

    void compareArrays(const CPdfArray& source, const CPdfArray& copy, const std::string& path)
    {
        ASSERT_EQ(source.count(), copy.count()) << path;
        for (int32_t i = 0; i < source.count(); ++i) {
            compare(source.element(i), copy.element(i), path + "[" + std::to_string(i) + "]");
        }
    }

    void compareDictionaries(const CPdfDict& source, const CPdfDict& copy, const std::string& path, bool stream)
    {
        std::set<std::string> keys;
        source.forEach([&](std::string_view key, const CPdfObject&) { keys.insert(std::string(key)); });
        copy.forEach([&](std::string_view key, const CPdfObject&) { keys.insert(std::string(key)); });
        for (const std::string& key : keys) {
            if (stream && (key == "Length" || key == "Filter" || key == "DecodeParms")) continue;
            if (key == "StructParent" || key == "StructParents") {
                EXPECT_FALSE(copy.has(key)) << path << "/" << key;
                continue;
            }
            compare(source.getUnresolved(key), copy.getUnresolved(key), path + "/" + key);
        }
    }

    static std::vector<std::string> filterNames(const CPdfDict& dict)
    {
        std::vector<std::string> names;
        const CPdfObject filter = dict.get("Filter");
        if (filter.kind() == kindName) names.push_back(filter.text());
        for (int32_t i = 0; filter.array() && i < filter.array()->count(); ++i) names.push_back(filter.array()->get(i).text());
        std::erase(names, "Crypt");
        return names;
    }

    void compareStreams(const CPdfObject& source, const CPdfObject& copy, const CPdfDict& sourceDict,
                        const CPdfDict& copyDict, const std::string& path)
    {
        compareDictionaries(sourceDict, copyDict, path, true);
        EXPECT_EQ(filterNames(sourceDict), filterNames(copyDict)) << path;
        // The bytes under the filters are the source's, decrypted.
        EXPECT_EQ(allData(m_source.fetchStoredObject(source.objectNumber(), source.generation())),
                  allData(m_copy.fetchStoredObject(copy.objectNumber(), 0)))
            << path;
        // And so is what they decode to, where our reader decodes them.
        const CPdfObject decoded = m_source.fetchObject(source.objectNumber(), source.generation());
        if (decoded.kind() != kindStream) return;
        const CPdfObject copied = m_copy.fetchObject(copy.objectNumber(), 0);
        ASSERT_EQ(copied.kind(), kindStream) << path;
        EXPECT_EQ(allData(decoded), allData(copied)) << path;
    }

    CPdfXref& m_source;
    CPdfXref& m_copy;
    std::map<int32_t, int32_t> m_sourceToCopy;
    std::map<int32_t, int32_t> m_copyToSource;
};

} // namespace tessaro::test
