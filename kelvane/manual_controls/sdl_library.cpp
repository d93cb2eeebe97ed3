/*
 * Opens SDL2 at run time and fills a table of function pointers from it. load looks the file name
 * up in a process-wide map and calls open on a miss; open has take resolve one symbol after
 * another and gives back either a complete table or none. A caller holding a table can therefore
 * use its pointers without checking them for null.
 */
#include "kelvane/manual_controls/sdl_library.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

template <typename F>
bool take(void* handle, const char* symbol, F& function, std::string& missing) {
  function = reinterpret_cast<F>(dlsym(handle, symbol));
  if (!function) missing = symbol;
  return function != nullptr;
}

std::unique_ptr<SdlLibrary> open(const std::string& fileName, std::string& error) {
  const std::string what = "SDL2 (" + fileName + ") cannot be loaded: ";
  // RTLD_LOCAL: SDL's symbols stay out of the process's global scope, where nothing of
  // ours looks for them.
  void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW has undefined functions reported here, as a failed load, instead of at the first call
  // that needs one.
  if (!handle) {
    const char* reason = dlerror();
    error = what + (reason ? reason : "unknown error");
    return nullptr;
  }
  auto sdl = std::make_unique<SdlLibrary>();
  std::string missing;
  // The chain stops at the first symbol not found, so missing holds that name for the error text.
  const bool complete = take(handle, "SDL_SetHint", sdl->setHint, missing) &&
                        take(handle, "SDL_InitSubSystem", sdl->initSubSystem, missing) &&
                        take(handle, "SDL_QuitSubSystem", sdl->quitSubSystem, missing) &&
                        take(handle, "SDL_GetError", sdl->getError, missing) &&
                        take(handle, "SDL_NumJoysticks", sdl->numJoysticks, missing) &&
                        take(handle, "SDL_PollEvent", sdl->pollEvent, missing) &&
                        take(handle, "SDL_GameControllerOpen", sdl->gameControllerOpen, missing) &&
                        take(handle, "SDL_GameControllerClose", sdl->gameControllerClose, missing) &&
                        take(handle, "SDL_GameControllerGetJoystick", sdl->gameControllerGetJoystick, missing) &&
                        take(handle, "SDL_GameControllerName", sdl->gameControllerName, missing) &&
                        take(handle, "SDL_JoystickInstanceID", sdl->joystickInstanceId, missing);
  if (!complete) {
    dlclose(handle);
    error = what + "it has no " + missing;
    return nullptr;
  }
  return sdl;
}

}  // namespace

const SdlLibrary* SdlLibrary::load(const std::string& fileName, std::string& error) {
  // Kept once opened; a name that could not be opened is tried again at the next call (a
  // library installed meanwhile is then found).
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<SdlLibrary>> opened;
  // Held through dlopen as well, so two threads asking for the same name cannot both open it.
  std::lock_guard lock(mutex);
  auto it = opened.find(fileName);
  if (it != opened.end()) return it->second.get();
  std::unique_ptr<SdlLibrary> library = open(fileName, error);
  if (!library) return nullptr;
  // The map owns the table through a pointer, so later entries do not move it and the returned
  // address stays valid.
  return opened.emplace(fileName, std::move(library)).first->second.get();
}
