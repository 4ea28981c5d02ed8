#include "scanntech/resource_template.h"

#include "common/text.h"
#include "http/url.h"

namespace monitor::scanntech {

std::string FillResourceTemplate(std::string_view templ, const ResourceValues& values) {
    // Encoded, a value holds no "{" either, so no later step finds a placeholder inside it.
    std::string out =
        ReplaceIgnoringCase(templ, "{idEmpresa}", http::EncodeSegment(values.idEmpresa));
    out = ReplaceIgnoringCase(out, "{idLocal}", http::EncodeSegment(values.idLocal));
    out = ReplaceIgnoringCase(out, "{estado}", http::EncodeSegment(values.estado));
    return ReplaceIgnoringCase(out, "{idCaja}", http::EncodeSegment(values.idCaja));
}

}  // namespace monitor::scanntech
