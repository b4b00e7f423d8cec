// CatalogueValue: one field of a catalogue row as the engine stored it, and the conversions the
// program applies (counts to whole numbers, totals and names to text).
#pragma once

#include "files/Result.h"

#include <QString>
#include <variant>

struct CatalogueValue
{
    struct Null
    {
    };
    std::variant<Null, qint64, double, QString> value;

    bool isNull() const { return std::holds_alternative<Null>(value); }
};

// Where a value came from, for messages: the file, the table, the field and the row (from 1).
struct FieldPlace
{
    QString file;
    QString table;
    QString field;
    qint64 row = 0;
};

namespace CatalogueConversion {

// The nearest whole number (halves to even) within the 32-bit range; numbers stored as text are
// read as numbers. NULL or anything that is no number is an error.
Result<qint32> toCount(const CatalogueValue &value, const FieldPlace &place);

// Text unchanged; a number as decimal text (14045.0 shows as "14045"). NULL is an error.
Result<QString> toText(const CatalogueValue &value, const FieldPlace &place);

} // namespace CatalogueConversion
