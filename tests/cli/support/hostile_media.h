// Clips as users meet them: cut without re-encoding (edit lists), cut short by a failed copy,
// or damaged in the middle. Each is made from a coded clip on first use; an empty path means
// the ffmpeg tool failed (its output is on stderr).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cli_test {

// H.264 in MP4, keyframe every 12, cut at 1.3 s without re-encoding: the edit list starts in
// the middle of a group, after the frames that must be decoded but not shown.
std::string MidGopCut();
// The one-keyframe B-frame clip cut at 0.1 s: its first shown frames come from the discarded
// run before the edit.
std::string BFrameCut();
// AAC audio from 0 s, video from 0.25 s (an empty edit ahead of it), then cut at 1.3 s.
std::string PrimedAudioCut();

// The first half of a 96-frame clip whose header gives the full length: Matroska with its
// duration in front, and MP4 with its index in front.
std::string TruncatedMatroska();
std::string TruncatedMp4();
// The first half of the 96-frame clip with its index at the end, as ffmpeg writes an MP4 by
// default: the index is lost.
std::string TruncatedMp4IndexLast();

// A copy of path with bytes [at, at + count) of it replaced by noise; made once per name.
std::string DamagedCopy(const std::string& path, const std::string& name, double at_fraction,
                        std::size_t count);

// 250 frames of moving 320x240 pictures in H.264 (keyframes at 0 and 125, B-frames), and a copy
// with 8 bits flipped in the middle of its picture data: FFmpeg conceals the errors, and frame
// threads spread them differently on every run.
std::string MovingClip();
std::string BitFlippedClip();
// 200 frames the same way with open groups (a keyframe every 24 that is not an IDR picture,
// the B-frames before it decoded after it), and a copy with 8 bits flipped in its fourth
// keyframe, which the leading pictures decoded after it refer to.
std::string OpenGroupsClip();
std::string BitFlippedOpenGroupsClip();
// The moving pictures (250 frames) in HEVC from x265 with a checksum of every picture (MD5 in a
// decoded picture hash), keyframe every 24, and a copy with 8 bits flipped in its picture data
// from 60 %: FFmpeg's log has two lines on it, while some forty pictures fail their checksums.
std::string HashedHevcClip();
std::string BitFlippedHashedHevcClip();
// The same with the 8 bits flipped from first_percent of its picture data. From 45 % one lands
// in the keyframe at frame 120, which FFmpeg then hands out without a word and without checking
// its checksum, as it does frame 125; from 75 % the last groups are hit.
std::string BitFlippedHashedHevcClipFrom(int first_percent);
// The moving pictures (250 frames) in MPEG-2 in a transport stream, which has no index to seek
// by, and a copy with 8 bits flipped in its picture data from 45 %, away from the packets'
// headers.
std::string MovingTransportStream();
std::string BitFlippedTransportStream();
// The 96-frame clip with 8 bits flipped near the end of its first keyframe's picture, which
// then does not decode at all.
std::string DamagedFirstKeyframe();

// Frames of a file as ffmpeg presents them: the frame number each one's colour names.
std::vector<int> PresentedCodes(const std::string& path);

}  // namespace cli_test
