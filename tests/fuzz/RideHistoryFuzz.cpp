// A song's history as Songs.ini holds it: any bytes split into rides that read or are kept as
// they were; a ride that reads is written back as a text that reads as the same ride; adding a
// ride keeps every piece before it, oldest dropped first, and the best come first.
#include <string>

#include "records/RideHistory.h"
#include "tests/fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    const std::vector<TRideRecord> records = rideHistoryOf(value);
    std::vector<TRideEntry> rides;
    for (const TRideRecord& record : records) {
        FUZZ_CHECK(!record.text.empty() && record.text.find(';') == std::string::npos);
        FUZZ_CHECK(value.find(record.text) != std::string::npos);
        if (!record.ride) {
            FUZZ_CHECK(record.why != nullptr && *record.why != '\0');
            continue;
        }
        const TRideEntry& ride = *record.ride;
        FUZZ_CHECK(ride.time >= 0 && ride.time <= kLatestRideTime);
        FUZZ_CHECK(static_cast<uint8_t>(ride.stats.finish) <= static_cast<uint8_t>(TRideFinish::EndSignal));
        const std::string text = rideText(ride);
        const std::vector<TRideRecord> again = rideHistoryOf(text);
        FUZZ_CHECK(again.size() == 1 && again[0].text == text && again[0].ride && *again[0].ride == ride);
        rides.push_back(ride);
    }

    TRideEntry added;
    added.time = 1765688400;
    added.score = -7;
    added.stats = {1, 2, 3, TRideFinish::PlayerQuit};
    const std::vector<TRideRecord> after = rideHistoryOf(rideHistoryAppended(value, added));
    const size_t kept = std::min(records.size(), kRidesKept - 1);
    FUZZ_CHECK(after.size() == kept + 1);
    for (size_t i = 0; i < kept; ++i) FUZZ_CHECK(after[i].text == records[records.size() - kept + i].text);
    FUZZ_CHECK(after.back().ride && *after.back().ride == added);

    const std::vector<size_t> top = topRides(rides, 10);
    FUZZ_CHECK(top.size() == std::min<size_t>(rides.size(), 10));
    for (size_t i = 1; i < top.size(); ++i)
        FUZZ_CHECK(rides[top[i - 1]].score > rides[top[i]].score ||
                   (rides[top[i - 1]].score == rides[top[i]].score && top[i - 1] < top[i]));
    return 0;
}
