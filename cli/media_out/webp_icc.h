// An ICC profile added to a WebP file that FFmpeg's encoder wrote without one: the file becomes
// the extended format (a VP8X chunk first, its ICC flag set) with an ICCP chunk after it, as
// the WebP container lays them out; the picture's own chunks follow unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cli {

// False, and webp unchanged, when webp is not a still WebP file without a profile.
bool AddIccProfile(const std::uint8_t* profile, std::size_t size, std::vector<std::uint8_t>* webp);

}  // namespace cli
