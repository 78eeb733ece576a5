/*
 * Keeps the queue's arrival and finishing statistics in a fixed 392-byte block of eight entries,
 * and stores the block as little-endian fields in a file named after the parent node's key. Entry
 * 0 covers all days and entries 1-7 the days of the week. Record and AddDuration feed values into
 * TAccumulator counters, which wrap at 32 bits like the stored fields. Record and Clear then hand
 * the block to the delayed writer and call Changed. RangeText turns an accumulator into a low-high
 * range, using the z of a precision index from the table below.
 */
#include "engine/statisticsnode.h"

#include "engine/candidate.h"
#include "engine/datetime.h"
#include "engine/durablefile.h"
#include "engine/helpers.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

struct TPrecision {
    double Z;
    double Phi;
};

// z and the normal distribution's Φ(z) of the precision indices 1-11.
constexpr TPrecision Precisions[11] = {
    {0.2, 0.57926},  {0.4, 0.655422}, {0.6, 0.725747}, {0.8, 0.788145},
    {1.0, 0.841345}, {1.25, 0.89435}, {1.5, 0.933193}, {1.75, 0.959941},
    {2.0, 0.97725},  {2.5, 0.99379},  {3.0, 0.99865},
};

// Out-of-range indices are clamped, so 0 reads as index 1 (z 0.2) and 20 as index 11 (z 3.0).
const TPrecision& PrecisionAt(int precision) {
    return Precisions[std::clamp(precision, 1, 11) - 1];
}

// Wraps like the stored 32-bit counters instead of overflowing.
qint32 Wrap(qint64 value) {
    // Going through unsigned keeps the low 32 bits in two's complement, so 2147483647 + 1 becomes
    // -2147483648.
    return qint32(quint32(quint64(value)));
}

void PutAcc(char* p, const TAccumulator& a) {
    qToLittleEndian<qint32>(a.N, p);
    qToLittleEndian<qint32>(a.Sum, p + 4);
    qToLittleEndian<qint32>(a.SumSquares, p + 8);
}

TAccumulator GetAcc(const char* p) {
    return {qFromLittleEndian<qint32>(p), qFromLittleEndian<qint32>(p + 4),
            qFromLittleEndian<qint32>(p + 8)};
}

double Today() {
    return DateTimeNumber::FromDate(TClock::Now().date());
}

} // namespace

// The sums are taken in 64 bits and only the result is wrapped; adding 50000 to an empty
// accumulator puts 2500000000 into SumSquares, which wraps negative.
void TAccumulator::Add(qint32 value) {
    N = Wrap(qint64(N) + 1);
    Sum = Wrap(qint64(Sum) + value);
    SumSquares = Wrap(qint64(SumSquares) + qint64(value) * value);
}

QByteArray TStatisticsBlock::ToBytes() const {
    QByteArray out(Size, '\0');
    // Bytes 0-7 stay zero and entry k starts at 8 + 48k, so the last entry ends exactly at 392.
    // Within an entry, Waiting sits at 0, DailyDone at 12, Duration at 24, DayDate's raw double
    // bits at 36 and DayCount at 44.
    for (int k = 0; k < 8; ++k) {
        char* p = out.data() + 8 + EntrySize * k;
        const TStatisticsEntry& e = Entries[size_t(k)];
        PutAcc(p, e.Waiting);
        PutAcc(p + 12, e.DailyDone);
        PutAcc(p + 24, e.Duration);
        quint64 bits;
        std::memcpy(&bits, &e.DayDate, sizeof bits);
        qToLittleEndian<quint64>(bits, p + 36);
        qToLittleEndian<qint32>(e.DayCount, p + 44);
    }
    return out;
}

TStatisticsBlock TStatisticsBlock::FromBytes(const QByteArray& bytes) {
    QByteArray full = bytes.left(Size);
    const qsizetype have = full.size();
    full.resize(Size, '\0');
    TStatisticsBlock block;
    for (int k = 0; k < 8; ++k) {
        const qsizetype at = 8 + EntrySize * k;
        // An entry is read when its start lies inside the given bytes, and its missing tail reads
        // as zero from the padding. With 100 bytes, entry 0 is whole, entry 1 loses its DayCount
        // (bytes 100-103) and entries 2-7 keep their defaults.
        if (at >= have)
            break;
        const char* p = full.constData() + at;
        TStatisticsEntry& e = block.Entries[size_t(k)];
        e.Waiting = GetAcc(p);
        e.DailyDone = GetAcc(p + 12);
        e.Duration = GetAcc(p + 24);
        quint64 bits = qFromLittleEndian<quint64>(p + 36);
        std::memcpy(&e.DayDate, &bits, sizeof bits);
        e.DayCount = qFromLittleEndian<qint32>(p + 44);
    }
    return block;
}

TStatisticsNode::TStatisticsNode(TSetupTree* tree, TSetupNode* parent) : TSetupNode(tree, parent) {
    Caption = u"Statistika"_s;
    TitleText = u"doby odbavení a statistika"_s;
    KeyName = u"Statistics"_s;
    EditorClass = u"TSetupStatistics"_s;
    Editable = true;
    ReadFile();
}

QString TStatisticsNode::FileName() const {
    QString stem = Parent ? Parent->KeyName : QString();
    return AbsoluteFromProgram(u"Queue number "_s + stem + u".stat"_s);
}

void TStatisticsNode::ReadFile() {
    bool ok = false;
    QByteArray bytes = ReadWholeFile(FileName(), &ok);
    Block = ok ? TStatisticsBlock::FromBytes(bytes) : TStatisticsBlock{};
}

bool TStatisticsNode::WriteFile() const {
    return WriteFileDurably(FileName(), Block.ToBytes());
}

void TStatisticsNode::StoreFile() const {
    WriteFileDurablyLater(FileName(), Block.ToBytes());
}

int TStatisticsNode::WeekDay() {
    return TClock::Now().date().dayOfWeek();
}

void TStatisticsNode::Record(const TCandidate& candidate) {
    // dayOfWeek gives 0 for an invalid date, which the clamp turns into 1. Every value lands
    // twice: in entry 0 and in that weekday's entry.
    const size_t a = size_t(std::clamp(WeekDay(), 1, 7));
    TStatisticsEntry& all = Block.Entries[0];
    TStatisticsEntry& day = Block.Entries[a];
    if (candidate.State == TCandidate::Waiting) {
        all.Waiting.Add(candidate.FirstPosition);
        day.Waiting.Add(candidate.FirstPosition);
    } else if (candidate.IsFinished()) {
        all.DayCount = Wrap(qint64(all.DayCount) + 1);
        const double today = Today();
        // The weekday entry counts one date at a time. The first finish on a new date closes the
        // previous date's count into DailyDone of both entries, unless nothing was counted yet
        // (DayDate 0). For example, 40 finishes on one Monday become the single value 40 at the
        // first finish of a later Monday, and the count restarts at 1.
        if (today != day.DayDate) {
            if (day.DayDate > 0) {
                all.DailyDone.Add(day.DayCount);
                day.DailyDone.Add(day.DayCount);
            }
            day.DayDate = today;
            day.DayCount = 0;
        }
        day.DayCount = Wrap(qint64(day.DayCount) + 1);
    }
    StoreFile();
    if (Changed)
        Changed();
}

void TStatisticsNode::AddDuration(const TCandidate& candidate) {
    if (candidate.FirstCall <= 0 || candidate.DoneAt < candidate.FirstCall)
        return;
    // The two times differ in days, so multiplying by 1440 gives minutes, with the gap capped at
    // one day: 0.0125 days gives 18 minutes.
    const qint32 minutes =
        qint32(std::llround(std::min(candidate.DoneAt - candidate.FirstCall, 1.0) * 1440.0));
    Block.Entries[0].Duration.Add(minutes);
    Block.Entries[size_t(std::clamp(WeekDay(), 1, 7))].Duration.Add(minutes);
}

void TStatisticsNode::Clear() {
    Block = TStatisticsBlock{};
    StoreFile();
    if (Changed)
        Changed();
}

double TStatisticsNode::PrecisionZ(int precision) {
    return PrecisionAt(precision).Z;
}

int TStatisticsNode::PrecisionPercent(int precision) {
    // Φ(z) - 0.5 is half the share inside ±z, so the doubled percentage gives the whole share:
    // index 5 (Φ 0.841345) gives 68, and index 11 gives 99.73, shown as 100.
    return int(std::lround((PrecisionAt(precision).Phi - 0.5) * 200));
}

QString TStatisticsNode::RangeText(const TAccumulator& acc, int precision) {
    if (acc.N == 0)
        return {};
    if (acc.N == 1)
        return QString::number(acc.Sum);
    const double n = acc.N;
    const double mean = acc.Sum / n;
    // Counters that do not fit together (edited or wrapped) give no negative variance.
    const double variance = std::max(0.0, acc.SumSquares / n - mean * mean);
    // Population variance, E[x²] - mean². For example, N 4, Sum 20 and SumSquares 120 give mean 5
    // and variance 5. At precision 5 (z 1), d ≈ 2.236, giving "3-7".
    const double d = std::sqrt(variance) * PrecisionZ(precision);
    // Halves go to the even integer.
    auto nearest = [](double v) {
        return std::isfinite(v) && std::fabs(v) < 1e15 ? QString::number(qint64(std::nearbyint(v)))
                                                       : QString();
    };
    return nearest(mean - d) + u'-' + nearest(mean + d);
}
