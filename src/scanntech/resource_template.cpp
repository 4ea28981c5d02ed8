#include "scanntech/resource_template.h"

#include "common/text.h"

namespace monitor::scanntech {

std::string FillResourceTemplate(std::string_view templ, const ResourceValues& values) {
    std::string out = ReplaceIgnoringCase(templ, "{idEmpresa}", values.idEmpresa);
    out = ReplaceIgnoringCase(out, "{idLocal}", values.idLocal);
    out = ReplaceIgnoringCase(out, "{estado}", values.estado);
    return ReplaceIgnoringCase(out, "{idCaja}", values.idCaja);
}

}  // namespace monitor::scanntech
