// Filling the placeholders of the service's resource templates.
#pragma once

#include <string>
#include <string_view>

namespace monitor::scanntech {

struct ResourceValues {
    std::string idEmpresa;
    std::string idLocal;
    std::string estado;
    std::string idCaja;
};

/** A resource template with "{idEmpresa}", "{idLocal}", "{estado}" and "{idCaja}" filled in
 *  that order, each step working on the result of the one before. */
std::string FillResourceTemplate(std::string_view templ, const ResourceValues& values);

}  // namespace monitor::scanntech
