// JetRowStream: what skalvor-jet-reader writes on its standard output and JetReaderProcess reads.
// libmdb can crash or loop on a damaged Access file, so it runs in that separate process and
// hands the rows over in this stream.
//
//   stream := magic table* ('Z' | failure)
//   table  := 'T' row* 'E'
//   row    := 'R' value{number of fields asked for}
//   value  := 'N'                  a NULL text
//           | kind u32 bytes       the field's text as libmdb gives it (UTF-8); kind says the
//                                  field's type: 'S' text, 'I' whole number, 'D' real, 'O' other
//   failure := 'X' code u32        code from Failure, the u32 is the field's index for NoField
//
// Whole numbers in the stream are little-endian. Anything else, a missing 'Z' or a reader that
// did not exit with 0 means the file could not be read.
#pragma once

#include <cstdint>

namespace JetRowStream {

inline constexpr char magic[] = {'S', 'K', 'J', '1'};

enum class Failure : uint8_t {
    NotAccessFile = 1, // libmdb cannot open it
    NoCatalog = 2,     // the list of tables cannot be read
    NoTable = 3,
    NoField = 4,
    TooManyRows = 5, // more rows than the file has room for: a page chain that loops
};

inline constexpr char tableStart = 'T';
inline constexpr char tableEnd = 'E';
inline constexpr char row = 'R';
inline constexpr char nullText = 'N';
inline constexpr char text = 'S';
inline constexpr char wholeNumber = 'I';
inline constexpr char realNumber = 'D';
inline constexpr char other = 'O';
inline constexpr char failure = 'X';
inline constexpr char streamEnd = 'Z';

} // namespace JetRowStream
