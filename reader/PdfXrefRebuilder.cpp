#include "reader/PdfXrefRebuilder.h"

#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfObjectStream.h"
#include "reader/PdfParser.h"
#include "reader/PdfXref.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace tessaro {

namespace {

bool isType(const CPdfDict& dict, std::string_view type)
{
    return dict.getUnresolved("Type").isName(type);
}

// An object stream whose /Type was damaged is still told by its /N and
// /First, which no other stream has together.
bool isObjectStream(const CPdfDict& dict)
{
    if (isType(dict, "ObjStm")) return true;
    return !dict.has("Type") && dict.getUnresolved("N").kind() == kindInteger
        && dict.getUnresolved("First").kind() == kindInteger;
}

// The standard handler's dictionary (/O and /U) or a public-key one
// (/Recipients, or crypt filters): enough to know the file is encrypted.
bool isEncryptionDictionary(const CPdfDict& dict)
{
    if (dict.getUnresolved("Filter").kind() != kindName) return false;
    return (dict.has("O") && dict.has("U")) || dict.has("Recipients") || dict.has("CF");
}

// Damage is passed over while rebuilding; anything else is not.
void rethrowUnlessDamage(const CPdfException& e)
{
    if (e.kind() == CPdfException::Kind::internal) throw e;
}

} // namespace

void CPdfXrefRebuilder::rebuild()
{
    addHeaders();
    addObjectStreams();
    chooseTrailer();
}

void CPdfXrefRebuilder::addHeaders()
{
    m_xref.scanFile();
    // A first table, by which the streams' indirect lengths are read.
    takeNewestHeaders();
    dropWhatStreamsHold();
    m_xref.m_entries.clear();
    takeNewestHeaders();
}

void CPdfXrefRebuilder::takeNewestHeaders()
{
    const auto& headers = *m_xref.m_headersInFile;  // sorted by number, generation, offset
    for (size_t i = 0; i < headers.size();) {
        const int32_t number = headers[i].number;
        // The definition furthest into the file is the newest, whatever its generation.
        const auto* newest = &headers[i];
        for (; i < headers.size() && headers[i].number == number; ++i) {
            if (headers[i].offset > newest->offset) newest = &headers[i];
        }
        // Number 0 heads the free list and is never an object, whatever a header says.
        if (number <= 0 || number >= CPdfXref::kMaxEntries || newest->offset > CPdfXref::kMaxEntryOffset) continue;
        m_xref.setEntry(number, newest->offset, newest->generation, kXrefInUse);
    }
    m_xref.m_namedSize = static_cast<int64_t>(m_xref.m_entries.size());
}

void CPdfXrefRebuilder::dropWhatStreamsHold()
{
    auto& headers = *m_xref.m_headersInFile;
    auto& trailers = m_xref.m_trailersInFile;  // in file order
    std::sort(headers.begin(), headers.end(),
              [](const CPdfXref::FoundHeader& a, const CPdfXref::FoundHeader& b) { return a.offset < b.offset; });
    // Where the data of the last stream read ends: headers before it are
    // bytes of that data.
    int64_t dataEnd = -1;
    size_t kept = 0;
    size_t read = 0;
    for (const CPdfXref::FoundHeader& header : headers) {
        if (header.offset < dataEnd) continue;
        headers[kept++] = header;
        if (++read > kMaxObjectsRead) continue;
        try {
            CPdfParser parser(&m_xref, m_xref.streamAt(header.offset), CPdfParser::StreamMode::raw);
            const CPdfObject number = parser.parseObject();
            const CPdfObject generation = parser.parseObject();
            const CPdfObject keyword = parser.parseObject();
            if (number.integer64() != header.number || generation.integer64() != header.generation || !keyword.isKeyword("obj")) {
                continue;
            }
            const CPdfObject value = parser.parseObject();
            if (value.kind() != kindStream) continue;
            // Only a /Length that ends the data in front of "endstream" tells
            // where it ends: data that a search for the keyword delimits may
            // have lost its own, and run over the objects after it.
            const CPdfObject length = value.stream()->dictionary()->get("Length");
            if (length.kind() != kindInteger || length.integer64() != value.stream()->dataLength()) continue;
            const int64_t start = value.stream()->startOffset() - m_xref.m_start;
            const int64_t end = start + value.stream()->dataLength();
            std::erase_if(trailers, [&](int64_t at) { return at >= start && at < end; });
            dataEnd = std::max(dataEnd, end);
        } catch (const CPdfException& e) {
            rethrowUnlessDamage(e);  // an object that does not parse holds no stream
        }
    }
    headers.resize(kept);
    std::sort(headers.begin(), headers.end());
}

void CPdfXrefRebuilder::addObjectStreams()
{
    std::vector<int32_t> objectStreams;
    size_t read = 0;
    m_xref.m_entries.forEachPresent([&](size_t number, const XrefEntry& entry) {
        if (entry.kind != kXrefInUse || ++read > kMaxObjectsRead) return;
        noteObject(static_cast<int32_t>(number), entry.offset, objectStreams);
    });

    for (const int32_t streamNumber : objectStreams) {
        std::optional<ObjectStreamData> decoded;
        try {
            decoded = decodeObjectStream(m_xref, streamNumber);
        } catch (const CPdfException& e) {
            rethrowUnlessDamage(e);
            continue;
        }
        if (!decoded) continue;
        for (size_t index = 0; index < decoded->numbers.size(); ++index) {
            const int32_t number = decoded->numbers[index];
            if (number <= 0 || number >= CPdfXref::kMaxEntries) continue;
            // An object stored in the file stands for itself; of two object
            // streams holding a number, the later one wins.
            if (m_xref.m_entries[static_cast<size_t>(number)].kind == kXrefInUse) continue;
            m_xref.setEntry(number, streamNumber, static_cast<int32_t>(index), kXrefCompressed);
        }
    }
    m_xref.m_namedSize = static_cast<int64_t>(m_xref.m_entries.size());
}

void CPdfXrefRebuilder::noteObject(int32_t number, int64_t offset, std::vector<int32_t>& objectStreams)
{
    try {
        // Strings kept whole: a cross-reference stream's /ID is binary.
        CPdfParser parser(&m_xref, m_xref.streamAt(offset), CPdfParser::StreamMode::raw, std::nullopt, true);
        parser.parseObject();
        const CPdfObject generation = parser.parseObject();
        parser.parseObject();
        const CPdfObject value = parser.parseObject();
        CPdfDict* dict = value.kind() == kindStream ? value.stream()->dictionary() : value.dictionary();
        if (!dict) return;
        if (value.kind() == kindStream && isType(*dict, "XRef")) {
            // A trailer candidate, judged once the table is whole; the newest are kept.
            CPdfObject trailer;
            trailer.setDictionary(dict);
            m_xrefStreams.push_back({offset, std::move(trailer)});
            if (m_xrefStreams.size() > kMaxXrefStreamsKept) {
                m_xrefStreams.erase(std::min_element(m_xrefStreams.begin(), m_xrefStreams.end(),
                                                     [](const Candidate& a, const Candidate& b) { return a.at < b.at; }));
            }
        } else if (value.kind() == kindStream && isObjectStream(*dict)) {
            objectStreams.push_back(number);
        } else if (value.kind() == kindDictionary && isType(*dict, "Catalog") && offset > m_catalogAt) {
            m_catalogAt = offset;
            m_catalog = CPdfObject::makeReference(number, generation.integer());
        } else if (value.kind() == kindDictionary && isEncryptionDictionary(*dict) && offset > m_encryptionAt) {
            m_encryptionAt = offset;
            m_encryption = CPdfObject::makeReference(number, generation.integer());
        }
    } catch (const CPdfException& e) {
        rethrowUnlessDamage(e);  // an object that does not parse is none of these
    }
}

void CPdfXrefRebuilder::chooseTrailer()
{
    auto holds = [this](const CPdfObject& root) {
        if (root.kind() != kindReference || root.objectNumber() <= 0) return false;
        return m_xref.m_entries[static_cast<size_t>(root.objectNumber())].kind != kXrefFree;
    };
    // Every trailer met says what protection the file has, usable or not.
    auto notice = [this](const CPdfDict& dict, int64_t at) {
        if (const CPdfObject encrypt = dict.getUnresolved("Encrypt"); encrypt.kind() != kindNull && at > m_encryptAt) {
            m_encryptAt = at;
            m_encrypt = encrypt;
        }
        if (const CPdfObject id = dict.getUnresolved("ID"); id.kind() == kindArray && at > m_idAt) {
            m_idAt = at;
            m_id = id;
        }
    };

    // The candidates with their place in the file: the newest usable wins.
    int64_t chosenAt = -1;
    CPdfObject chosen;
    for (const int64_t at : m_xref.m_trailersInFile) {
        try {
            CPdfParser parser(nullptr, m_xref.streamAt(at), CPdfParser::StreamMode::decode, std::nullopt, true);
            parser.parseObject();  // the keyword
            CPdfObject dict = parser.parseObject();
            if (dict.kind() != kindDictionary) continue;
            notice(*dict.dictionary(), at);
            if (holds(dict.dictionary()->getUnresolved("Root")) && at > chosenAt) {
                chosenAt = at;
                chosen = std::move(dict);
            }
        } catch (const CPdfException& e) {
            rethrowUnlessDamage(e);  // a trailer cut short gives nothing
        }
    }

    // Cross-reference stream dictionaries serve as trailers; catalogs are the
    // last resort.
    for (Candidate& candidate : m_xrefStreams) {
        notice(*candidate.dict.dictionary(), candidate.at);
        if (holds(candidate.dict.dictionary()->getUnresolved("Root")) && candidate.at > chosenAt) {
            chosenAt = candidate.at;
            chosen = std::move(candidate.dict);
        }
    }

    if (chosenAt < 0) {
        if (m_catalogAt < 0) throw CPdfException("PDF file was damaged");
        const RefPtr<CPdfDict> made = makeRef<CPdfDict>(nullptr);
        made->add("Root", m_catalog);
        chosen = CPdfObject();
        chosen.setDictionary(made.get());
    }
    keepProtection(*chosen.dictionary(), chosenAt < 0);
    m_xref.m_trailer = std::move(chosen);
    const CPdfObject root = m_xref.m_trailer.dictionary()->getUnresolved("Root");
    m_xref.rootNum = root.objectNumber();
    m_xref.rootGen = root.generation();
}

void CPdfXrefRebuilder::keepProtection(CPdfDict& trailer, bool made)
{
    // An update cannot take a file's encryption away: a trailer that names
    // none where another does lost it. An encryption dictionary no trailer
    // names is taken only where the file keeps no trailer at all: beside
    // one that names none, it is a leftover of an earlier protection.
    if (!trailer.has("Encrypt")) {
        if (m_encryptAt >= 0) {
            trailer.add("Encrypt", m_encrypt);
        } else if (made && m_encryptionAt >= 0) {
            trailer.add("Encrypt", m_encryption);
        }
    }
    // The key of the revisions before AES-256 depends on the first /ID.
    if (!trailer.has("ID") && m_idAt >= 0) trailer.add("ID", m_id);
}

} // namespace tessaro
