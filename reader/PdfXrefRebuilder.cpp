#include "reader/PdfXrefRebuilder.h"

#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfObjectStream.h"
#include "reader/PdfParser.h"
#include "reader/PdfXref.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace tessaro {

namespace {

// A rebuilt table reads each object's dictionary once to find object
// streams, cross-reference streams and catalogs. Past this many objects the
// rest are taken as they stand: the headers alone still give their places.
constexpr size_t kMaxObjectsRead = fuzzableLimit(1'000'000, 1 << 14);

bool isType(const CPdfDict& dict, std::string_view type)
{
    return dict.getUnresolved("Type").isName(type);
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

void CPdfXrefRebuilder::addObjectStreams()
{
    std::vector<int32_t> objectStreams;
    size_t read = 0;
    m_xref.m_entries.forEachPresent([&](size_t number, const XrefEntry& entry) {
        if (entry.kind != kXrefInUse || ++read > kMaxObjectsRead) return;
        try {
            CPdfParser parser(&m_xref, m_xref.streamAt(entry.offset), CPdfParser::StreamMode::raw);
            parser.parseObject();
            const CPdfObject generation = parser.parseObject();
            parser.parseObject();
            const CPdfObject value = parser.parseObject();
            CPdfDict* dict = value.kind() == kindStream ? value.stream()->dictionary() : value.dictionary();
            if (!dict) return;
            if (value.kind() == kindStream && isType(*dict, "ObjStm")) {
                objectStreams.push_back(static_cast<int32_t>(number));
            } else if (value.kind() == kindStream && isType(*dict, "XRef")) {
                // A trailer candidate, judged once the table is whole.
                CPdfObject trailer;
                trailer.setDictionary(dict);
                m_xrefStreams.push_back({entry.offset, std::move(trailer)});
            } else if (value.kind() == kindDictionary && isType(*dict, "Catalog") && entry.offset > m_catalogAt) {
                m_catalogAt = entry.offset;
                m_catalog = CPdfObject::makeReference(static_cast<int32_t>(number), generation.integer());
            }
        } catch (const CPdfException&) {
            // An object that does not parse is none of these.
        }
    });

    for (const int32_t streamNumber : objectStreams) {
        std::optional<ObjectStreamData> decoded;
        try {
            decoded = decodeObjectStream(m_xref, streamNumber);
        } catch (const CPdfException&) {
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

void CPdfXrefRebuilder::chooseTrailer()
{
    auto holds = [this](const CPdfObject& root) {
        if (root.kind() != kindReference || root.objectNumber() <= 0) return false;
        return m_xref.m_entries[static_cast<size_t>(root.objectNumber())].kind != kXrefFree;
    };

    // The candidates with their place in the file: the newest usable wins.
    int64_t chosenAt = -1;
    CPdfObject chosen;
    for (const int64_t at : m_xref.m_trailersInFile) {
        try {
            CPdfParser parser(nullptr, m_xref.streamAt(at), CPdfParser::StreamMode::decode, std::nullopt, true);
            parser.parseObject();  // the keyword
            CPdfObject dict = parser.parseObject();
            if (dict.kind() == kindDictionary && holds(dict.dictionary()->getUnresolved("Root")) && at > chosenAt) {
                chosenAt = at;
                chosen = std::move(dict);
            }
        } catch (const CPdfException&) {
            // A trailer cut short gives nothing.
        }
    }

    // Cross-reference stream dictionaries serve as trailers; catalogs are the
    // last resort.
    for (Candidate& candidate : m_xrefStreams) {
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
    m_xref.m_trailer = std::move(chosen);
    const CPdfObject root = m_xref.m_trailer.dictionary()->getUnresolved("Root");
    m_xref.rootNum = root.objectNumber();
    m_xref.rootGen = root.generation();
}

} // namespace tessaro
