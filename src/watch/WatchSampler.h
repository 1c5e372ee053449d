#pragma once
// Reads the watch items once per sample through the send engine, the way a
// panel reads a field: the read command, then its read-back from the reply
// ring. It keeps track of the page each paged device is on from every
// read-back of a page register in the ring (its own, the table's, a
// panel's, a script's), so a steady watch costs one read per register; a
// page it had to change for a sample is put back afterwards.
//
// Threading: UI thread (or the thread that owns the engine's port). The
// caller decides when a sample may start: only while no other exchange is
// under way (see WatchPoller).
#include "watch/WatchItem.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zu {

class SendEngine;
class ReplyRing;
class IPump;
class SimulationImage;

enum class SampleOutcome {
    Taken, // every item read or marked missed
    Busy,  // the engine was busy: nothing was taken, try again later
    Lost,  // the port is gone (closed, hung up, cannot be opened)
};

using WatchValues = std::vector<std::optional<long long>>;

class WatchSampler {
  public:
    // Read-back wait after a confirmed command, in idle polls of about 1 ms,
    // as the panels wait.
    static constexpr int kIdlePolls = 100;

    WatchSampler(SendEngine& engine, ReplyRing& ring, IPump& pump, const SimulationImage& image,
                 std::function<bool()> simulationMode);

    void setItems(std::vector<WatchItem> items);
    const std::vector<WatchItem>& items() const { return m_items; }

    // One sample: values[k] is item k's value, or empty when it was not
    // read (no read-back in time). After a time-out the rest of the sample
    // is marked missed without sending, so a silent board costs one
    // LineDelay per sample.
    SampleOutcome sample(WatchValues& values);

    // Forgets what the devices' pages are (the project changed, the port
    // was reopened): the next sample reads them first.
    void forgetPages();

  private:
    enum class Exchange { Ok, Missed, Busy, Lost };
    Exchange send(const std::string& line);
    // The read-back of (device, index) from the ring position before the
    // command; every entry passed keeps the page registers known.
    std::optional<int> awaitReadBack(int fromPos, int device, int index);
    void follow(int device, int index, int value);
    void drain();
    Exchange readRegister(int device, int index, std::optional<int>& value);
    Exchange ensurePage(const WatchItem& item, int page);

    SendEngine& m_engine;
    ReplyRing& m_ring;
    IPump& m_pump;
    const SimulationImage& m_image;
    std::function<bool()> m_simulationMode;
    std::vector<WatchItem> m_items;
    int m_ringPos = 0;
    // The page register's last known value by device.
    std::map<int, int> m_pageValue;
    // The page register's value before this sample changed it, by device.
    std::map<int, int> m_restore;
};

} // namespace zu
