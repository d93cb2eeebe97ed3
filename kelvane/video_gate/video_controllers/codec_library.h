#pragma once
// CodecLibrary: the few functions of libavutil, libavcodec and libswscale that the live
// video player and its picture feed call, resolved at run time instead of linked.
//
// The codec libraries bring some fifty shared libraries of their own (every codec,
// hardware decoding back-ends); linked, the loader maps them all before main runs, and
// the station's window waits for them. Loaded here, they cost nothing until the first
// video decoder is made (or the warm-up after the window's first frame asks for them).
// The file names are the ones these headers were built against: a library of another
// major version has another layout and is not one of ours.
//
// A library is loaded once and never unloaded: every pointer of a CodecLibrary stays
// valid for the life of the process.

#include <optional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// Each function with the type its header declares, so a call through the table is checked
// as a direct call would be.
#define KELVANE_AVUTIL_FUNCTIONS(X) \
  X(avutil_version)                 \
  X(av_frame_alloc)                 \
  X(av_frame_free)                  \
  X(av_frame_unref)                 \
  X(av_frame_ref)                   \
  X(av_buffer_create)               \
  X(av_opt_set_int)                 \
  X(av_log_set_level)
#define KELVANE_AVCODEC_FUNCTIONS(X) \
  X(avcodec_version)                 \
  X(avcodec_find_decoder)            \
  X(avcodec_alloc_context3)          \
  X(avcodec_open2)                   \
  X(avcodec_free_context)            \
  X(avcodec_send_packet)             \
  X(avcodec_receive_frame)           \
  X(av_parser_init)                  \
  X(av_parser_parse2)                \
  X(av_parser_close)                 \
  X(av_packet_alloc)                 \
  X(av_packet_free)
#define KELVANE_SWSCALE_FUNCTIONS(X) \
  X(swscale_version)                 \
  X(sws_alloc_context)               \
  X(sws_init_context)                \
  X(sws_getCachedContext)            \
  X(sws_scale)                       \
  X(sws_scale_frame)                 \
  X(sws_freeContext)

struct CodecLibrary {
#define KELVANE_CODEC_FUNCTION(name) decltype(&::name) name = nullptr;
  KELVANE_AVUTIL_FUNCTIONS(KELVANE_CODEC_FUNCTION)
  KELVANE_AVCODEC_FUNCTIONS(KELVANE_CODEC_FUNCTION)
  KELVANE_SWSCALE_FUNCTIONS(KELVANE_CODEC_FUNCTION)
#undef KELVANE_CODEC_FUNCTION
};

// The shared library files to load, by the names the dynamic loader searches.
struct CodecLibraryFiles {
  std::string avutil;
  std::string avcodec;
  std::string swscale;
};

// The files of the major versions these headers describe ("libavcodec.so.59", ...).
CodecLibraryFiles builtCodecLibraryFiles();

struct CodecLibraryLoad {
  std::optional<CodecLibrary> library;  // every function resolved, or none
  std::string error;                    // what is missing, when library is empty
};

// Loads the three files and resolves every function of the table, each library checked to
// be of the major version the headers describe. On failure the error names the file, the
// function or the version that is wrong, and nothing of the table is usable.
CodecLibraryLoad loadCodecLibrary(const CodecLibraryFiles& files);

// The process's codec library, loaded from builtCodecLibraryFiles() on the first call (from
// any thread; a concurrent caller waits for that load); a failure is logged once.
const CodecLibraryLoad& processCodecLibrary();

// The libraries' log level (AV_LOG_*) for the process: applied at once when libavutil is
// already in the process, and to the process's library when it loads.
void setCodecLogLevel(int level);
