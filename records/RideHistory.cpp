/*
 * Reads and writes a song's ride history value. rideHistoryOf splits the value at ';' and hands
 * each non-empty piece to rideOf, which either fills a TRideEntry or sets a reason it does not
 * read. rideHistoryAppended re-splits the stored value, keeps every piece's text verbatim, adds
 * rideText of the new ride and trims from the oldest end. topRides ranks already-read entries by
 * score without moving them.
 */
#include "records/RideHistory.h"

#include <algorithm>
#include <numeric>

namespace {

// A word's index here is its TRideFinish value: rideOf casts the index to the enum and rideText
// indexes by the enum, so the order must follow the enum's.
constexpr const char* kFinishWords[] = {"over", "quit", "signal"};

// Plain decimal digits, at most `most`; no sign, blank or leading '+'.
std::optional<uint64_t> digitsOf(const std::string& text, uint64_t most) {
    // Over 20 characters cannot fit a uint64_t, so such text is refused before any digit is
    // checked.
    if (text.empty() || text.size() > 20) return std::nullopt;
    uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        // This rejects number * 10 + digit > most without overflowing. With most = 2147483647,
        // number 214748364 and digit 8, the limit is (2147483647 - 8) / 10 = 214748363, so the
        // piece is refused.
        if (number > (most - digit) / 10) return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        // Empty pieces are kept: "a;;b" gives three parts, and a trailing separator gives an empty
        // last part.
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::optional<TRideEntry> rideOf(const std::string& text, const char** why) {
    const std::vector<std::string> fields = split(text, ',');
    if (fields.size() != 6) return *why = "not six fields", std::nullopt;
    TRideEntry ride;
    const std::optional<uint64_t> time = digitsOf(fields[0], kLatestRideTime);
    if (!time) return *why = "the time is no number of seconds from 0 to 253402300799", std::nullopt;
    ride.time = static_cast<int64_t>(*time);
    const bool negative = !fields[1].empty() && fields[1][0] == '-';
    const std::optional<uint64_t> score =
        digitsOf(negative ? fields[1].substr(1) : fields[1], negative ? uint64_t{1} << 31 : INT32_MAX);
    if (!score) return *why = "the score is no number from -2147483648 to 2147483647", std::nullopt;
    // The negation is done in int64_t because negating 2^31 does not fit in int32_t.
    ride.score = negative ? static_cast<int32_t>(-static_cast<int64_t>(*score)) : static_cast<int32_t>(*score);
    uint32_t* counts[] = {&ride.stats.starsCaught, &ride.stats.wallsHit, &ride.stats.longestCombo};
    for (size_t i = 0; i < 3; ++i) {
        const std::optional<uint64_t> count = digitsOf(fields[2 + i], UINT32_MAX);
        if (!count) return *why = "a count is no number from 0 to 4294967295", std::nullopt;
        *counts[i] = static_cast<uint32_t>(*count);
    }
    const auto word = std::find(std::begin(kFinishWords), std::end(kFinishWords), fields[5]);
    if (word == std::end(kFinishWords)) return *why = "the end is none of over, quit, signal", std::nullopt;
    ride.stats.finish = static_cast<TRideFinish>(word - std::begin(kFinishWords));
    return ride;
}

}  // namespace

std::vector<TRideRecord> rideHistoryOf(const std::string& value) {
    std::vector<TRideRecord> records;
    for (std::string& piece : split(value, ';')) {
        if (piece.empty()) continue;
        TRideRecord record;
        record.ride = rideOf(piece, &record.why);
        record.text = std::move(piece);
        records.push_back(std::move(record));
    }
    return records;
}

std::string rideText(const TRideEntry& ride) {
    const auto finish = static_cast<size_t>(ride.stats.finish);
    return std::to_string(ride.time) + ',' + std::to_string(ride.score) + ',' + std::to_string(ride.stats.starsCaught) +
           ',' + std::to_string(ride.stats.wallsHit) + ',' + std::to_string(ride.stats.longestCombo) + ',' +
           (finish < std::size(kFinishWords) ? kFinishWords[finish] : "over");
}

std::string rideHistoryAppended(const std::optional<std::string>& stored, const TRideEntry& ride, size_t kept) {
    std::vector<std::string> pieces;
    if (stored)
        for (TRideRecord& record : rideHistoryOf(*stored)) pieces.push_back(std::move(record.text));
    pieces.push_back(rideText(ride));
    // With 50 stored pieces and kept = 50, the new ride makes 51 and first = 1, so only the oldest
    // is dropped.
    const size_t first = pieces.size() > kept ? pieces.size() - kept : 0;
    std::string value;
    for (size_t i = first; i < pieces.size(); ++i) value += (i == first ? "" : ";") + pieces[i];
    return value;
}

std::vector<size_t> topRides(const std::vector<TRideEntry>& rides, size_t count) {
    std::vector<size_t> order(rides.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // stable_sort keeps equal scores in history order, so the earlier ride wins a tie.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rides[a].score > rides[b].score; });
    order.resize(std::min(count, order.size()));
    return order;
}
