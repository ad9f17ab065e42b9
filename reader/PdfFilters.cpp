#include "reader/PdfFilters.h"

#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfInflateStream.h"

namespace tessaro {

RefPtr<CPdfStream> wrapFilters(const RefPtr<CPdfStream>& raw, const CPdfObject& dictValue)
{
    const CPdfDict* dict = dictValue.dictionary();
    if (!dict) return raw;
    CPdfObject filter = dict->get("Filter");
    if (filter.kind() == kindNull) filter = dict->get("F");
    CPdfObject params = dict->get("DecodeParms");
    if (params.kind() == kindNull) params = dict->get("DP");

    switch (filter.kind()) {
    case kindName:
        return createDecoder(filter.text(), raw, params);
    case kindArray: {
        const CPdfArray* filters = filter.array();
        if (filters->count() != 1) return nullptr;
        const CPdfObject name = filters->get(0);
        if (name.kind() != kindName) return nullptr;
        if (const CPdfArray* paramList = params.array()) {
            params = paramList->count() > 0 ? paramList->get(0) : CPdfObject::makeNull();
        }
        return createDecoder(name.text(), raw, params);
    }
    case kindNull:
        return raw;
    default:
        return nullptr;
    }
}

} // namespace tessaro
