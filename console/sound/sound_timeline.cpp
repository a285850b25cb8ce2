/*
 * Schedules tones purely from the times its callers pass in. Pushing, counting, clearing and
 * asking for the next event all first retire the entries whose end has come, rendering them in
 * order, so the answers match that moment.
 */
#include "console/sound/sound_timeline.h"

#include <algorithm>
#include <cmath>

namespace console::sound {
namespace {

double sampleAt(int64_t micros) { return static_cast<double>(micros) * kSampleRate / 1e6; }

// The first microsecond at or after the sample position.
int64_t microsAt(double sample) {
  // Sample 1 lies at 22.68 microseconds, which gives 23.
  return static_cast<int64_t>(std::ceil(sample * 1e6 / kSampleRate));
}

}  // namespace

// Rounding the ends, not the length, keeps chains exact: 0 to 10.4 and 10.4 to 20.8 give 10 and
// 11, together 21.
int64_t SampleSpan::samples() const { return std::llround(end) - std::llround(start); }

SampleSpan ClockTimeline::push(const ToneEntry& entry, int64_t now) {
  advance(now);
  const double nowSample = sampleAt(now);
  const bool chained = lastEnd_ > nowSample;
  const double start = chained ? lastEnd_ : nowSample;
  const double end = start + entry.units * kSamplesPerUnit;
  // An unchained entry takes now itself, as converting to samples and back could round up past it.
  pending_.push_back({entry, start, end, chained ? microsAt(start) : now, microsAt(end)});
  lastEnd_ = end;
  ++pushed_;
  return {start, end};
}

void ClockTimeline::advance(int64_t now) {
  while (!pending_.empty() && pending_.front().endMicros <= now) {
    render(pending_.front(), pending_.front().endSample);
    pending_.pop_front();
    ++finished_;
  }
}

void ClockTimeline::clear(int64_t now) {
  advance(now);
  if (!pending_.empty() && pending_.front().startMicros <= now) {
    render(pending_.front(), std::min(pending_.front().endSample, sampleAt(now)));
  }
  pending_.clear();
  // Dropped entries count as finished, so started and finished both equal pushed.
  finished_ = pushed_;
  // Without this the next push would still chain after the dropped entries.
  lastEnd_ = std::min(lastEnd_, sampleAt(now));
}

SinkCounts ClockTimeline::counts(int64_t now) {
  advance(now);
  uint64_t sounding = 0;
  for (const Scheduled& entry : pending_) {
    if (entry.startMicros > now) break;
    ++sounding;
  }
  return {pushed_, finished_ + sounding, finished_};
}

std::optional<int64_t> ClockTimeline::nextEventMicros(int64_t now) {
  advance(now);
  for (const Scheduled& entry : pending_) {
    if (entry.startMicros > now) return entry.startMicros;
    if (entry.endMicros > now) return entry.endMicros;
  }
  return std::nullopt;
}

void ClockTimeline::render(const Scheduled& entry, double endSample) {
  if (render_) render_(entry.startSample, endSample, entry.tone.frequency);
}

}  // namespace console::sound
