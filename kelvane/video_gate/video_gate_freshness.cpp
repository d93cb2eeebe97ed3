// The video gate's freshness rules (docs/link-freshness.md, "The video"), each one
// function in the note's words: the stream's clock, belonging, replacement.

#include <algorithm>
#include <limits>
#include <string>

#include "kelvane/video_gate/video_gate_service.h"

namespace {

// a - b, held at the ends of the range instead of overflowing: an absurd stream time
// gives an absurd clock, never a wrapped one.
int64_t saturatingSub(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

// |a - b| <= by, exact for any two values.
bool within(int64_t a, int64_t b, uint64_t by) {
  const uint64_t d = a >= b ? uint64_t(a) - uint64_t(b) : uint64_t(b) - uint64_t(a);
  return d <= by;
}

// Whether fragment `b` comes right after fragment `a` (its data `aSize` bytes) in an
// honest stream: the next of the same frame, its data right behind a's, or the first of a
// later frame after a's last.
bool adjoins(const StreamFragment& a, size_t aSize, const StreamFragment& b) {
  if (a.frame_seq == b.frame_seq)
    return a.frags_total == b.frags_total && uint32_t(a.frag_idx) + 1 == b.frag_idx && uint64_t(a.offset) + aSize == b.offset;
  return a.frame_seq < b.frame_seq && uint32_t(a.frag_idx) + 1 == a.frags_total && b.frag_idx == 0;
}

Status refusal(const char* why, const StreamFragment& h) {
  return makeInternalError(std::string(why) + ", ignore: seq=" + std::to_string(h.frag_seq) +
                           " frame=" + std::to_string(h.frame_seq));
}

}  // namespace

int64_t VideoGateService::clockOf(TimePoint arrival, int64_t streamTime) {
  return saturatingSub(std::chrono::duration_cast<Micros>(arrival.time_since_epoch()).count(), streamTime);
}

Status VideoGateService::keepsClock(const VideoStream& s, const StreamFragment& h, int64_t offset) {
  if (!within(offset, *s.clockOffset, uint64_t(clockTolerance.count()))) return refusal("Fragment off the stream's clock", h);
  return {};
}

void VideoGateService::followClock(VideoStream& s, const StreamFragment& h, int64_t offset, TimePoint arrival) {
  if (outruns(s, h, offset, arrival)) {
    *s.clockOffset = offset;
    return;
  }
  *s.clockOffset += std::clamp<int64_t>(saturatingSub(offset, *s.clockOffset), -clockFollow.count(), clockFollow.count());
}

bool VideoGateService::outruns(const VideoStream& s, const StreamFragment& h, int64_t offset, TimePoint arrival) {
  if (saturatingSub(offset, *s.clockOffset) >= -clockJitter.count()) return false;  // not the fresher
  // A copy is held back, so its clock is the older; the followed stream may be one while
  // it is young, or while the stream it replaced comes back (its clock kept).
  const bool young = arrival - s.startedAt < streamSilence;
  const bool endedComesBack = s.endedClock && within(offset, *s.endedClock, uint64_t(clockJitter.count()));
  const bool ofTheEndedStream = s.endedNewestTime && h.stream_timestamp <= *s.endedNewestTime;
  return (young || endedComesBack) && !ofTheEndedStream;
}

Status VideoGateService::belongs(const VideoStream& s, const StreamFragment& h, ByteView data, int64_t offset) {
  if (s.fragments.validCount() == 0) return {};
  // A copy of the stream the followed one replaced: that stream's clock, and no stream
  // time beyond its newest. Its numbers may lie ahead of the live ones, where nothing
  // else refuses it. Told apart only while the followed stream's own clock is another.
  if (s.endedClock && s.endedNewestTime && h.stream_timestamp <= *s.endedNewestTime &&
      within(offset, *s.endedClock, uint64_t(clockJitter.count())) &&
      !within(*s.clockOffset, *s.endedClock, uint64_t(clockJitter.count())))
    return refusal("Fragment of the stream that the followed one replaced", h);
  const int64_t seq = int64_t(h.frag_seq);
  const int64_t newest = s.fragments.next() - 1;
  const int64_t behind = newest - seq;  // negative when newer
  if (behind >= int64_t(s.fragments.validCount())) return refusal("Fragment is too much in the past", h);
  if (-behind > int64_t(s.fragments.capacity())) return refusal("Fragment too far ahead of the stream", h);
  if (s.fragments.find(seq)) return refusal("Fragment number held by another fragment", h);
  // Frames are numbered in the order of their fragments: a fragment newer than all held
  // belongs to a frame the frame window holds or a newer one, an older fragment to no
  // frame newer than the newest. (An older fragment of a frame that has left the frame
  // window is a late one; it is stored, and its frame refused.)
  if (s.frames.validCount() > 0) {
    const int64_t frameBehind = s.frames.next() - 1 - int64_t(h.frame_seq);
    if ((behind < 0 && frameBehind >= int64_t(s.frames.validCount())) || (behind > 0 && frameBehind < 0))
      return refusal("Fragment out of the frame numbering", h);
  }
  if (behind <= 0) return {};
  // A place behind the newest: filled late, by the datagram reordered or by the aircraft's
  // resend (stamped at the resend), so with the live clock, the newest fragment's. A
  // restarted sender's fragments, landing on places the stream lost, carry the clock of
  // its new run; a copy, its hold-back.
  if (!within(offset, s.newestClock, uint64_t(clockJitter.count())))
    return refusal("Fragment off the clock of the place it would fill", h);
  if (const VideoFrame* f = s.frames.find(int64_t(h.frame_seq));
      f && (f->firstFragSeq() != seq - int64_t(h.frag_idx) || f->fragCount() != h.frags_total))
    return refusal("Fragment out of its frame's place", h);
  const Fragment* before = s.fragments.find(seq - 1);
  const Fragment* after = s.fragments.find(seq + 1);
  if ((before && !adjoins(before->header, before->data().size(), h)) || (after && !adjoins(h, data.size(), after->header)))
    return refusal("Fragment does not join the fragments beside it", h);
  return {};
}

void VideoGateService::startStream(VideoStream& s, int64_t offset, int64_t streamTime, TimePoint arrival) {
  if (s.clockOffset) {
    s.endedNewestTime = s.newestStreamTime;
    s.endedClock = s.clockOffset;
  }
  s.reset();
  s.clockOffset = offset;
  s.newestClock = offset;
  s.startedAt = arrival;
  s.newestStreamTime = streamTime;
  s.candidate.reset();
}

VideoGateService::Takeover VideoGateService::replaces(VideoStream& s, const StreamFragment& h, int64_t offset,
                                                      TimePoint arrival) {
  const bool silent = !s.activityStart || arrival - *s.activityStart >= streamSilence;
  if (!silent && !outruns(s, h, offset, arrival)) return Takeover::refused;
  // It shows itself a stream: a second fragment that agrees with the first.
  if (s.candidate) {
    const VideoStream::Candidate& c = *s.candidate;
    const StreamFragment& f = c.header;
    const bool agrees = arrival - c.arrival <= streamSilence &&
                        within(offset, c.clockOffset, uint64_t(clockTolerance.count())) && h.frag_seq > f.frag_seq &&
                        h.frag_seq - f.frag_seq <= VideoStream::fragmentWindow && h.frame_seq >= f.frame_seq &&
                        h.frame_seq - f.frame_seq <= VideoStream::frameWindow;
    if (agrees) {
      const VideoStream::Candidate first = c;  // startStream forgets the candidate
      startStream(s, std::min(offset, first.clockOffset), std::min(h.stream_timestamp, first.header.stream_timestamp),
                  arrival);
      s.candidate = first;
      return Takeover::starts;
    }
    if (arrival - c.arrival < candidateWait) return Takeover::refused;
  }
  s.candidate = VideoStream::Candidate{offset, h, {}, arrival};
  return Takeover::held;
}
