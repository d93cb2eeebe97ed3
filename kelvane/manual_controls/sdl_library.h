#pragma once
// SDL2, loaded when a gamepad is first looked for rather than linked into the station.
//
// Linking SDL2 would map, at every start, everything its NEEDED list names (its audio
// drivers, X11, Wayland, gbm) although the gamepad channel uses only the game-controller
// subsystem. The library is instead opened with dlopen when the channel first brings
// SDL up, and only the functions below are taken from it; it then stays loaded for the rest of the
// process (SDL keeps threads and state of its own that must not outlive their code).
//
// SDL's headers are still used, for the types and numbers of its API: those are SDL2's
// stable ABI, the same for every SDL2 the loader can open.

#include <string>

#include <SDL.h>

struct SdlLibrary {
  // The soname of SDL2, as its packages ship it.
  static constexpr char kDefaultName[] = "libSDL2-2.0.so.0";

  decltype(&SDL_SetHint) setHint = nullptr;
  decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) quitSubSystem = nullptr;
  decltype(&SDL_GetError) getError = nullptr;
  decltype(&SDL_NumJoysticks) numJoysticks = nullptr;
  decltype(&SDL_PollEvent) pollEvent = nullptr;
  decltype(&SDL_GameControllerOpen) gameControllerOpen = nullptr;
  decltype(&SDL_GameControllerClose) gameControllerClose = nullptr;
  decltype(&SDL_GameControllerGetJoystick) gameControllerGetJoystick = nullptr;
  decltype(&SDL_GameControllerName) gameControllerName = nullptr;
  decltype(&SDL_JoystickInstanceID) joystickInstanceId = nullptr;

  // The library of that file name (searched as dlopen searches), opened at the first
  // call that finds it and kept for the process; null when it cannot be opened or lacks
  // one of the functions, with the reason in error ("SDL2 (libSDL2-2.0.so.0) cannot be
  // loaded: ..."). Any thread.
  static const SdlLibrary* load(const std::string& fileName, std::string& error);
};
