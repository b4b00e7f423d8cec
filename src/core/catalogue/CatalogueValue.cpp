/*
 * Turns a stored field into a 32-bit count or into text, or into an error that says where the
 * field lies. Both conversions refuse NULL first, then try whole number, real and text in turn, so
 * the last std::get can only meet a QString. For counts, reals and numeric text share one rounding
 * and range check, while whole numbers are only range-checked.
 */
#include "catalogue/CatalogueValue.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {

// Each arg() call fills the lowest-numbered markers left, so the calls must keep this order.
Error fieldError(const FieldPlace &place, const QString &what)
{
    return Error{QStringLiteral("The catalogue %1 cannot be read: in table %2, row %3, the field "
                                "%4 %5. Repair the catalogue or build it again with "
                                "skalvor-catalogue.")
                     .arg(place.file, place.table)
                     .arg(place.row)
                     .arg(place.field, what)};
}

Result<qint32> roundToCount(double number, const FieldPlace &place, const QString &shown)
{
    // NaN would pass both range comparisons below, and converting it to an integer is undefined.
    if (!std::isfinite(number))
        return fieldError(place, QStringLiteral("holds %1, which is no count").arg(shown));
    const double rounded = std::nearbyint(number); // the default rounding: halves to even
    // Checked after rounding: 2147483647.4 becomes 2147483647 and passes, 2147483647.5 becomes
    // 2147483648 and fails.
    if (rounded < double(std::numeric_limits<qint32>::min()) ||
        rounded > double(std::numeric_limits<qint32>::max()))
        return fieldError(place, QStringLiteral("holds %1, which is out of range").arg(shown));
    return qint32(rounded);
}

} // namespace

Result<qint32> CatalogueConversion::toCount(const CatalogueValue &value, const FieldPlace &place)
{
    if (value.isNull())
        return fieldError(place, QStringLiteral("is empty (NULL) where a count is needed"));
    if (const auto *whole = std::get_if<qint64>(&value.value)) {
        if (*whole < std::numeric_limits<qint32>::min() ||
            *whole > std::numeric_limits<qint32>::max())
            return fieldError(place, QStringLiteral("holds %1, which is out of range").arg(*whole));
        return qint32(*whole);
    }
    if (const auto *real = std::get_if<double>(&value.value))
        return roundToCount(*real, place, QString::number(*real));
    const QString &text = std::get<QString>(value.value);
    bool ok = false;
    // The C locale reads "12.5" alike whatever the user's regional settings; it then rounds to 12.
    const double number = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        return fieldError(place, QStringLiteral("holds \"%1\", which is no number").arg(text));
    return roundToCount(number, place, QStringLiteral("\"%1\"").arg(text));
}

Result<QString> CatalogueConversion::toText(const CatalogueValue &value, const FieldPlace &place)
{
    if (value.isNull())
        return fieldError(place, QStringLiteral("is empty (NULL)"));
    if (const auto *whole = std::get_if<qint64>(&value.value))
        return QString::number(*whole);
    if (const auto *real = std::get_if<double>(&value.value)) {
        // Below 1e15 a whole double converts to qint64 exactly; 1e15 itself falls through and
        // gives "1e+15".
        if (std::isfinite(*real) && *real == std::trunc(*real) && std::fabs(*real) < 1e15)
            return QString::number(qint64(*real));
        return QString::number(*real, 'g', 15);
    }
    return std::get<QString>(value.value);
}
