#include "stamp/StampOptions.h"

#include <cstddef>
#include <tuple>

namespace tessaro {

namespace {

// Converts to any type: an aggregate takes as many of these as it has fields.
struct AnyField {
    template <class T>
    operator T() const;
};

template <class Aggregate, class... Given>
constexpr size_t fieldCount()
{
    if constexpr (requires { Aggregate{Given{}..., AnyField{}}; }) {
        return fieldCount<Aggregate, Given..., AnyField>();
    } else {
        return sizeof...(Given);
    }
}

// The seed's numbers, then its texts, in the order reproducible runs have
// always used (so that their bytes stay as they were).
constexpr std::tuple kSeedNumbers{&StampOptions::startPage, &StampOptions::endPage, &StampOptions::useend,
                                  &StampOptions::send, &StampOptions::eend, &StampOptions::nth,
                                  &StampOptions::opacity, &StampOptions::noforce, &StampOptions::flipv,
                                  &StampOptions::fliph, &StampOptions::posh, &StampOptions::posv,
                                  &StampOptions::width, &StampOptions::height, &StampOptions::incremental,
                                  &StampOptions::fullRewrite, &StampOptions::allowCertifiedChange,
                                  &StampOptions::under};
constexpr std::tuple kSeedTexts{&StampOptions::align, &StampOptions::pages, &StampOptions::valign};
// Settings left out, each for a reason: the password, whose file key keys
// the seed's hash and so stands for it; reproducible, which chooses that
// the seed is derived at all.
constexpr std::tuple kNotSeeded{&StampOptions::password, &StampOptions::reproducible};

static_assert(std::tuple_size_v<decltype(kSeedNumbers)> + std::tuple_size_v<decltype(kSeedTexts)>
                      + std::tuple_size_v<decltype(kNotSeeded)>
                  == fieldCount<StampOptions>(),
              "every setting of StampOptions is named once: in the seed's numbers or texts, or as left out");

} // namespace

void forEachSeededSetting(const StampOptions& options, const std::function<void(int64_t)>& number,
                          const std::function<void(std::string_view)>& text)
{
    std::apply([&](auto... field) { (number(static_cast<int64_t>(options.*field)), ...); }, kSeedNumbers);
    std::apply([&](auto... field) { (text(options.*field), ...); }, kSeedTexts);
}

} // namespace tessaro
