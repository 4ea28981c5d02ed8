// The kinds of exchange with Scanntech, as written to logst's tipo column and read back by the
// operator's views.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace monitor::exchange_type {

/** logst.tipo is varchar(30); a longer type would fail the row's insert. */
inline constexpr std::size_t kColumnWidth = 30;

/** A sale's movement, or its cancellation movement (logged under the same type). */
inline constexpr std::string_view kSale = "EnviarVenda";
/** One state's page of promotions. */
inline constexpr std::string_view kPromotions = "PROMOCAO";
/** The lists of movements and of daily closings Scanntech asks to have again. */
inline constexpr std::string_view kMovementResends = "GetReenvioMovimento";
inline constexpr std::string_view kClosingResends = "GetReenvioFechamento";

inline constexpr std::array<std::string_view, 4> kAll = {kSale, kPromotions, kMovementResends,
                                                         kClosingResends};

consteval bool AllFitTheColumn() {
    for (const std::string_view type : kAll) {
        if (type.empty() || type.size() > kColumnWidth) return false;
        if (type.find('\'') != std::string_view::npos) return false;  // see SqlLiteral
    }
    return true;
}
static_assert(AllFitTheColumn(), "an exchange type is longer than logst.tipo");

/** `type` as an SQL literal ('EnviarVenda'); the types hold no quote. */
inline std::string SqlLiteral(std::string_view type) {
    return "'" + std::string(type) + "'";
}

}  // namespace monitor::exchange_type
