// The words of a Lumora cheat file, which its writer writes and its reader
// reads:
//
//   [Items]                                       a folder: a heading, then
//   Max HP=ffffffff,2,0,0,0,34,12,0,2,e7,3,0,0;   its cheats, key = name
//   [Moon jump]                                   a cheat at top level: a
//   ON=ffffffff,1,0,0,0,0,0,0,0;                  section whose only entry is ON
//   [GameInfo]                                    always the last section
//   Name=Sample Game
//   gamecode=ABCD
//   gameid=0x00002a1f
#ifndef TARN2LUMORA_ENGINE_LUMORA_KEYS_H_
#define TARN2LUMORA_ENGINE_LUMORA_KEYS_H_

#include <string_view>

namespace tarn2lumora {

// The last section's name, and its three keys.
inline constexpr std::string_view kGameInfoSection = "GameInfo";
inline constexpr std::string_view kNameKey = "Name";
inline constexpr std::string_view kCodeKey = "gamecode";
inline constexpr std::string_view kIdKey = "gameid";
// What the identifier's eight hex digits follow.
inline constexpr std::string_view kIdPrefix = "0x";
// The key of a top-level cheat's one entry.
inline constexpr std::string_view kTopLevelKey = "ON";
// What every cheat's value begins with, before its bytes.
inline constexpr std::string_view kValueMark = "ffffffff";
// How the writer ends its lines; the reader takes LF alone too.
inline constexpr std::string_view kLineEnd = "\r\n";

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_LUMORA_KEYS_H_
