/*
 * Implements the Modified Huffman coder and decoder declared in the header. On first use the two
 * code tables become packed codes for writing and a map from (length, bits) to run length for
 * reading. EncodeG3 splits each row into alternating white and black runs found by RunEnd. It
 * writes them through PutRun into a BitWriter, which doubles 0x10 bytes and enforces the byte
 * limit, and it pads each end of line so that its 1 closes a byte. UnframeDle removes the framing,
 * and DecodeMH reads codes bit by bit through BitReader into packed rows.
 */
#include "codec/modifiedhuffman.h"

#include <QtEndian>

#include <array>
#include <bit>
#include <string_view>
#include <unordered_map>

namespace lobrana::tickets {

namespace {

// The largest make-up entry codes 1728; wider bitmaps are cut to this width.
constexpr int kMaxWidth = 1728;

// Terminating codes 0..63, then make-up codes 64..1728 in steps of 64.
constexpr std::array<std::string_view, 91> kWhite = {
    "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111", "10011", "10100", "00111",
    "01000", "001000", "000011", "110100", "110101", "101010", "101011", "0100111", "0001100",
    "0001000", "0010111", "0000011", "0000100", "0101000", "0101011", "0010011", "0100100",
    "0011000", "00000010", "00000011", "00011010", "00011011", "00010010", "00010011", "00010100",
    "00010101", "00010110", "00010111", "00101000", "00101001", "00101010", "00101011", "00101100",
    "00101101", "00000100", "00000101", "00001010", "00001011", "01010010", "01010011", "01010100",
    "01010101", "00100100", "00100101", "01011000", "01011001", "01011010", "01011011", "01001010",
    "01001011", "00110010", "00110011", "00110100",
    // make-up
    "11011", "10010", "010111", "0110111", "00110110", "00110111", "01100100", "01100101",
    "01101000", "01100111", "011001100", "011001101", "011010010", "011010011", "011010100",
    "011010101", "011010110", "011010111", "011011000", "011011001", "011011010", "011011011",
    "010011000", "010011001", "010011010", "011000", "010011011"};

constexpr std::array<std::string_view, 91> kBlack = {
    "0000110111", "010", "11", "10", "011", "0011", "0010", "00011", "000101", "000100", "0000100",
    "0000101", "0000111", "00000100", "00000111", "000011000", "0000010111", "0000011000",
    "0000001000", "00001100111", "00001101000", "00001101100", "00000110111", "00000101000",
    "00000010111", "00000011000", "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
    // make-up
    "0000001111", "000011001000", "000011001001", "000001011011", "000000110011", "000000110100",
    "000000110101", "0000001101100", "0000001101101", "0000001001010", "0000001001011",
    "0000001001100", "0000001001101", "0000001110010", "0000001110011", "0000001110100",
    "0000001110101", "0000001110110", "0000001110111", "0000001010010", "0000001010011",
    "0000001010100", "0000001010101", "0000001011010", "0000001011011", "0000001100100",
    "0000001100101"};

struct Code {
    std::uint32_t bits = 0;
    int length = 0;
};

int RunOfIndex(int index) {
    // Indices 0..63 are the run itself; index 64 gives 64 and index 90 gives 27 * 64 = 1728.
    return index < 64 ? index : (index - 63) * 64;
}

struct Tables {
    std::array<Code, 91> code[2];                     // [black][index]
    std::unordered_map<std::uint32_t, int> lookup[2]; // (length << 16 | bits) -> run
    Tables() {
        for (int colour = 0; colour < 2; ++colour) {
            const auto& source = colour ? kBlack : kWhite;
            for (int i = 0; i < 91; ++i) {
                Code c;
                for (char ch : source[size_t(i)])
                    c.bits = (c.bits << 1) | (ch == '1' ? 1u : 0u);
                c.length = int(source[size_t(i)].size());
                code[colour][size_t(i)] = c;
                // The key puts the length above bit 16, so codes with equal bit values but
                // different lengths, such as "0" and "00", stay distinct.
                lookup[colour][std::uint32_t(c.length) << 16 | c.bits] = RunOfIndex(i);
            }
        }
    }
};

const Tables& GetTables() {
    // A function-local static is built once, on the first call, and reused by the coder and the
    // decoder.
    static const Tables tables;
    return tables;
}

class BitWriter {
public:
    BitWriter(QByteArray& out, int limit, bool dle) : m_out(out), m_limit(limit), m_dle(dle) {
        // The caller's buffer is emptied; the bytes of this code are written from its start.
        m_out.clear();
    }
    void Put(std::uint32_t bits, int length) {
        // Pending bits sit right-aligned in m_acc, and m_held is below 8 after every Put, so the
        // 64-bit accumulator has room for the longest pieces written here.
        m_acc = (m_acc << length) | bits;
        m_held += length;
        while (m_held >= 8) {
            m_held -= 8;
            const auto b = std::uint8_t(m_acc >> m_held);
            // With framing, every 0x10 data byte is stored twice, so the data cannot contain the
            // 0x10 0x03 end mark.
            if (m_dle && b == 0x10)
                Store(b);
            Store(b);
        }
        // Keeps only the bits not yet stored.
        m_acc &= (std::uint64_t(1) << m_held) - 1;
    }
    int Held() const { return m_held; }
    void Flush() {
        if (m_held > 0)
            Put(0, 8 - m_held);
    }
    // Bypasses doubling; used for the closing 0x10 0x03.
    void Raw(std::uint8_t b) { Store(b); }
    // Cuts the buffer to the bytes stored; the length the whole code needs.
    int Finish() {
        // The buffer may have been grown past the bytes stored; the unset tail is cut off.
        m_out.resize(m_stored);
        return m_count;
    }

private:
    void Store(std::uint8_t b) {
        // Every byte is counted, stored or not, so Finish reports the full length even after the
        // limit stopped storing.
        ++m_count;
        if (m_stored == m_out.size()) {
            // Past the limit, bytes are counted but dropped.
            if (m_stored >= m_limit)
                return;
            // Grown in steps; QByteArray::resize leaves the new bytes unset.
            m_out.resize(std::min<qsizetype>(m_limit, std::max<qsizetype>(4096, 2 * m_stored)));
        }
        m_out.data()[m_stored++] = char(b);
    }
    QByteArray& m_out;
    int m_limit;
    bool m_dle;
    std::uint64_t m_acc = 0;
    int m_held = 0;
    int m_count = 0;
    qsizetype m_stored = 0;
};

void PutRun(BitWriter& w, int colour, int run) {
    const auto& codes = GetTables().code[colour];
    while (run >= 64) {
        // Takes the largest multiple of 64, up to 1728. A run of 200 gives make-up 192 (index 66)
        // and then terminating code 8; a run of 1728 gives make-up 1728 and then terminating code
        // 0.
        const int makeup = std::min(run, kMaxWidth) & ~63;
        const Code& c = codes[size_t(63 + makeup / 64)];
        w.Put(c.bits, c.length);
        run -= makeup;
    }
    const Code& c = codes[size_t(run)];
    w.Put(c.bits, c.length);
}

// The end of the run of `black` pixels that starts at x: up to 57 pixels are looked at in one
// step, read as a big-endian word from the row's bytes.
int RunEnd(const std::uint8_t* row, int x, int width, int black, std::uint8_t invert) {
    const int rowBytes = (width + 7) / 8;
    // After this, a set bit continues the run.
    const std::uint64_t flip = (invert ? ~0ull : 0ull) ^ (black ? 0ull : ~0ull);
    while (x < width) {
        const int byte = x >> 3;
        std::uint64_t word = 0;
        int held = 64;
        // Eight bytes are read at once while they fit in the row; near the row's end the remaining
        // bytes are assembled by hand, and held counts only their bits.
        if (byte + 8 <= rowBytes) {
            word = qFromBigEndian<quint64>(row + byte);
        } else {
            held = 8 * (rowBytes - byte);
            for (int i = 0; i < rowBytes - byte; ++i)
                word |= std::uint64_t(row[byte + i]) << (56 - 8 * i);
        }
        const int offset = x & 7;
        const int usable = held - offset;
        // Shifting out the bits before x and counting leading ones gives the pixels that continue
        // the run; with offset 3 in a full word, at most 61 bits are usable.
        const int continued = std::min(std::countl_one((word ^ flip) << offset), usable);
        if (continued < usable)
            return std::min(x + continued, width);
        // All loaded bits continued the run; the next word starts where they ended.
        x += usable;
    }
    return width;
}

} // namespace

int EncodeG3(const TMhBitmap& bitmap, int limit, QByteArray& buffer, int options, int lineCount) {
    if (bitmap.width <= 0 || bitmap.height < 0 || !bitmap.data ||
        bitmap.stride * 8 < bitmap.width || lineCount < 0 || limit < 0)
        return -1;
    const int width = std::min(bitmap.width, kMaxWidth);
    const int lines = lineCount == 0 ? bitmap.height : std::min(lineCount, bitmap.height);
    // Any nonzero result of the mask turns framing on.
    BitWriter w(buffer, limit, options & mhDleFraming);
    const std::uint8_t invert = bitmap.setBitIsWhite ? 0xFF : 0x00; // row ^ invert: set is black
    for (int y = 0; y < lines; ++y) {
        const std::uint8_t* row = bitmap.data + qsizetype(y) * bitmap.stride;
        // Each line starts white, so a line whose first pixel is black codes a white run of 0
        // first, because RunEnd returns x unchanged.
        int colour = 0; // 0 white, 1 black
        int x = 0;
        int run = 0;
        for (;;) {
            const int end = RunEnd(row, x, width, colour, invert);
            run = end - x;
            x = end;
            // The run that reaches the line's end is not coded inside the loop; it is coded below
            // or left out.
            if (x >= width)
                break;
            PutRun(w, colour, run);
            colour ^= 1;
        }
        // Only a final white run may be omitted; a final black run is always coded.
        if (!((options & mhOmitLastWhite) && colour == 0))
            PutRun(w, colour, run);
        const int held = w.Held();
        // Put(1, n) writes n - 1 zeros and then a 1, with held + n equal to 16 or 24, so the 1
        // ends a byte and at least 12 zeros precede it. Example: with 5 bits held, 5 + 13 > 16, so
        // n = 19, giving 18 zeros and a 1.
        const int n = held + 13 <= 16 ? 16 - held : 24 - held;
        w.Put(1, n);
    }
    w.Flush();
    if (options & mhDleFraming) {
        w.Raw(0x10);
        w.Raw(0x03);
    }
    // The result may exceed limit; the buffer then holds only the first limit bytes.
    return w.Finish();
}

TDleResult UnframeDle(QByteArrayView data) {
    TDleResult result;
    result.code.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        const auto b = std::uint8_t(data[i]);
        if (b != 0x10) {
            result.code.append(char(b));
            continue;
        }
        // A lone 0x10 at the very end is malformed; the loop stops, and consumed still covers the
        // whole input.
        if (i + 1 >= data.size()) {
            result.malformed = true;
            break;
        }
        const auto next = std::uint8_t(data[++i]);
        if (next == 0x10) {
            result.code.append(char(0x10));
        } else if (next == 0x03) {
            result.terminated = true;
            // Bytes A, 0x10, 0x03, B give code "A" and consumed 3; B is left for the caller.
            result.consumed = i + 1;
            return result;
        } else {
            // The stray byte is kept, and unframing goes on past it.
            result.malformed = true;
            result.code.append(char(next));
        }
    }
    result.consumed = data.size();
    return result;
}

namespace {

class BitReader {
public:
    explicit BitReader(QByteArrayView data) : m_data(data) {}
    qsizetype Left() const { return m_data.size() * 8 - m_pos; }
    // Bits are read most significant first within each byte.
    int Bit(qsizetype at) const { return (std::uint8_t(m_data[at >> 3]) >> (7 - (at & 7))) & 1; }
    int Next() { return Bit(m_pos++); }
    // Zero bits from the current position (stops at the end of data).
    int ZerosAhead(int cap) const {
        int n = 0;
        while (n < cap && m_pos + n < m_data.size() * 8 && Bit(m_pos + n) == 0)
            ++n;
        return n;
    }
    void Skip(qsizetype n) { m_pos += n; }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

void Fill(TMhImage& image, int y, int from, int to) {
    char* row = image.bits.data() + qsizetype(y) * image.Stride();
    // Sets the bits from..to-1 of row y; a set bit is black.
    for (int x = from; x < to; ++x)
        row[x >> 3] = char(std::uint8_t(row[x >> 3]) | (0x80 >> (x & 7)));
}

} // namespace

TMhImage DecodeMH(QByteArrayView code, int width, int maxLines) {
    TMhImage image;
    image.width = std::max(width, 0);
    if (width <= 0) {
        image.error = QStringLiteral("invalid width");
        return image;
    }
    const Tables& tables = GetTables();
    BitReader reader(code);
    while (maxLines == 0 || image.height < maxLines) {
        // Counts zeros up to the bits left (capped to fit an int); equality means no 1 remains.
        if (reader.ZerosAhead(int(std::min<qsizetype>(reader.Left(), 1 << 30))) == reader.Left())
            break; // only the closing fill is left
        // Each new line starts as zero bytes, that is, all white, so uncoded pixels stay white.
        image.bits.append(QByteArray(image.Stride(), '\0'));
        const int y = image.height++;
        int x = 0;
        int colour = 0;
        bool lineDone = false;
        while (!lineDone) {
            const int zeros = reader.ZerosAhead(32);
            // Eight or more zeros are taken as the start of an end of line, not as a run code.
            if (zeros >= 8) {
                // Fill and end of line: at least 11 zeros, then a one.
                if (zeros < 11 || reader.Left() <= zeros) {
                    image.error = QStringLiteral("broken end of line in line %1").arg(y);
                    return image;
                }
                reader.Skip(zeros + 1);
                // When the last white run was left out after a black run, colour is 0 and the
                // short line is not counted.
                if (x < width && colour == 1)
                    ++image.badLines; // a white run was coded last; the line stops short
                lineDone = true;
                break;
            }
            std::uint32_t bits = 0;
            int run = -1;
            // Bits are read one at a time and looked up after each; the first length with a match
            // wins, up to 13 bits.
            for (int length = 1; length <= 13 && reader.Left() > 0; ++length) {
                bits = (bits << 1) | std::uint32_t(reader.Next());
                const auto it = tables.lookup[colour].find(std::uint32_t(length) << 16 | bits);
                if (it != tables.lookup[colour].end()) {
                    run = it->second;
                    break;
                }
            }
            if (run < 0) {
                image.error = QStringLiteral("invalid code in line %1").arg(y);
                return image;
            }
            const int end = std::min(x + run, width);
            // The overlong run is clipped to the width, and x then equals width.
            if (x + run > width)
                ++image.badLines; // counted once per overlong run
            if (colour == 1)
                Fill(image, y, x, end);
            x = end;
            // A make-up run is followed by a terminating code of the same colour, so colour flips
            // only after a run below 64.
            if (run < 64)
                colour ^= 1;
        }
    }
    return image;
}

} // namespace lobrana::tickets
