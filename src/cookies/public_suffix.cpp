#include "cookies/public_suffix.h"

#include "core/text.h"

#include <libpsl.h>

#include <memory>
#include <string>

namespace {
struct TPslFree {
    void operator()(psl_ctx_t *context) const { psl_free(context); }
};

// The list is read once per process and then only read from, which libpsl
// allows from any thread. psl_builtin() is static data that is never freed.
const psl_ctx_t *SuffixList() {
    static const std::unique_ptr<psl_ctx_t, TPslFree> latest(psl_latest(nullptr));
    return latest ? latest.get() : psl_builtin();
}
} // namespace

bool IsPublicSuffix(std::string_view domain) {
    if (domain.starts_with('.'))
        domain.remove_prefix(1);
    if (domain.empty())
        return true;
    const psl_ctx_t *list = SuffixList();
    if (list == nullptr)
        return false;
    const std::string name = LowerCase(domain);
    return psl_is_public_suffix(list, name.c_str()) != 0;
}
