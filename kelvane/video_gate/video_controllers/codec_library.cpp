#include "kelvane/video_gate/video_controllers/codec_library.h"

#include <dlfcn.h>

#include <mutex>

#include "common/logger/logger.h"

extern "C" {
#include <libavcodec/version_major.h>
#include <libavutil/version.h>
#include <libswscale/version_major.h>
}

namespace {

#define KELVANE_STRINGIFY2(x) #x
#define KELVANE_STRINGIFY(x) KELVANE_STRINGIFY2(x)

// A library that loaded is never closed, even when the table fails: another part of the
// process (a test's own encoder) may hold it too, and nothing of it is called.
void* openLibrary(const std::string& file, std::string& error) {
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = "cannot load " + file + ": " + (why ? why : "unknown reason");
  }
  return handle;
}

template <typename F>
bool resolve(void* handle, const char* name, F& into, const std::string& file, std::string& error) {
  void* symbol = dlsym(handle, name);
  if (!symbol) {
    error = file + " has no function " + name;
    return false;
  }
  into = reinterpret_cast<F>(symbol);
  return true;
}

bool isMajor(unsigned version, unsigned major, const std::string& file, std::string& error) {
  if (AV_VERSION_MAJOR(version) == major) return true;
  error = file + " is of version " + std::to_string(AV_VERSION_MAJOR(version)) + ", not " + std::to_string(major);
  return false;
}

std::once_flag processLoadOnce;
CodecLibraryLoad processLoad;

std::mutex logLevelMutex;
int logLevel = AV_LOG_WARNING;
const CodecLibrary* loadedLibrary = nullptr;

}  // namespace

CodecLibraryFiles builtCodecLibraryFiles() {
  return CodecLibraryFiles{
      "libavutil.so." KELVANE_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
      "libavcodec.so." KELVANE_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
      "libswscale.so." KELVANE_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
  };
}

CodecLibraryLoad loadCodecLibrary(const CodecLibraryFiles& files) {
  CodecLibraryLoad load;
  CodecLibrary lib;
  std::string& error = load.error;
#define KELVANE_RESOLVE(name) &&resolve(handle, #name, lib.name, file, error)
  // libavutil first: the other two need it, and its own failure is then named as its own.
  {
    const std::string& file = files.avutil;
    void* handle = openLibrary(file, error);
    if (!(handle KELVANE_AVUTIL_FUNCTIONS(KELVANE_RESOLVE) &&
          isMajor(lib.avutil_version(), LIBAVUTIL_VERSION_MAJOR, file, error)))
      return load;
  }
  {
    const std::string& file = files.avcodec;
    void* handle = openLibrary(file, error);
    if (!(handle KELVANE_AVCODEC_FUNCTIONS(KELVANE_RESOLVE) &&
          isMajor(lib.avcodec_version(), LIBAVCODEC_VERSION_MAJOR, file, error)))
      return load;
  }
  {
    const std::string& file = files.swscale;
    void* handle = openLibrary(file, error);
    if (!(handle KELVANE_SWSCALE_FUNCTIONS(KELVANE_RESOLVE) &&
          isMajor(lib.swscale_version(), LIBSWSCALE_VERSION_MAJOR, file, error)))
      return load;
  }
#undef KELVANE_RESOLVE
  load.library = lib;
  return load;
}

const CodecLibraryLoad& processCodecLibrary() {
  std::call_once(processLoadOnce, [] {
    processLoad = loadCodecLibrary(builtCodecLibraryFiles());
    if (!processLoad.library) {
      logError("Video cannot be decoded: the codec libraries did not load", processLoad.error);
      return;
    }
    std::lock_guard lock(logLevelMutex);
    loadedLibrary = &*processLoad.library;
    loadedLibrary->av_log_set_level(logLevel);
  });
  return processLoad;
}

void setCodecLogLevel(int level) {
  std::lock_guard lock(logLevelMutex);
  logLevel = level;
  if (loadedLibrary) {
    loadedLibrary->av_log_set_level(level);
    return;
  }
  // A process that links libavutil itself (a test's encoder) gets the level at once, as
  // when the station linked it; none is loaded for it.
  if (void* avutil = dlopen(builtCodecLibraryFiles().avutil.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    if (void* set = dlsym(avutil, "av_log_set_level")) reinterpret_cast<decltype(&::av_log_set_level)>(set)(level);
    dlclose(avutil);  // only the reference taken here
  }
}
