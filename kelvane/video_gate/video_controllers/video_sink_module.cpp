#include "kelvane/video_gate/video_controllers/video_sink_module.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "common/logger/logger.h"

namespace {

constexpr char kModuleFile[] = "libkelvane_video_sink.so";

VideoSinkModuleLoad open(const std::string& path) {
  const std::string what = "the video sink module (" + path + ") cannot be loaded: ";
  // RTLD_LOCAL: nothing else looks for the module's symbols. Its Qt libraries are the
  // process's own, already loaded, or loaded with it.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    return {nullptr, what + (reason ? reason : "unknown error")};
  }
  auto entry = reinterpret_cast<VideoSinkOutputEntry>(dlsym(handle, kVideoSinkOutputSymbol));
  if (!entry) {
    dlclose(handle);
    return {nullptr, what + "it has no " + kVideoSinkOutputSymbol};
  }
  const VideoSinkOutput* output = entry(kVideoSinkOutputVersion);
  if (!output) {
    dlclose(handle);
    return {nullptr, what + "it was built for another version of the station"};
  }
  return {output, {}};
}

}  // namespace

VideoSinkModuleLoad loadVideoSinkModule(const std::string& path) {
  // Kept once opened (its frames may outlive every player); a path that could not be
  // opened is tried again at the next call.
  static std::mutex mutex;
  static std::map<std::string, const VideoSinkOutput*> opened;
  std::lock_guard lock(mutex);
  if (auto it = opened.find(path); it != opened.end()) return {it->second, {}};
  VideoSinkModuleLoad load = open(path);
  if (load.output) opened.emplace(path, load.output);
  return load;
}

std::string videoSinkModulePath() {
  if (QCoreApplication::instance()) {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kModuleFile));
    if (QFileInfo::exists(beside)) return beside.toStdString();
  }
  return KELVANE_VIDEO_SINK_MODULE;
}

const VideoSinkModuleLoad& processVideoSinkModule() {
  static const VideoSinkModuleLoad load = [] {
    VideoSinkModuleLoad l = loadVideoSinkModule(videoSinkModulePath());
    if (!l.output) logError("Video sink unavailable: " + l.error + "; the video view paints the picture itself");
    return l;
  }();
  return load;
}
