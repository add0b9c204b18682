// Video: the YUV to RGBA converter against libyuv's I420ToABGR (the same byte order, R,
// G, B, A), a 10 s 1080p Theora file played against ffmpeg decoding it to nothing, and
// a 10 s 1080p VP9 WebM played against a plain libvpx decode loop over the same packets.
// The files are made once by ffmpeg in a scratch folder. Times are CPU seconds (the
// process's own for the engine and the libvpx loop, the child's for ffmpeg), reported as
// manual time; every reference runs on one thread.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <libyuv/convert_argb.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "modules/theora/video_stream_theora.h"
#include "modules/webm/video_stream_webm.h"
#include "modules/webm/webm_container.h"
#include "scene/scene_string_names.h"
#include "support/yuv_to_rgba.h"

namespace {

double process_cpu_seconds() {
	timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double children_cpu_seconds() {
	rusage usage;
	getrusage(RUSAGE_CHILDREN, &usage);
	return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

const std::string &scratch() {
	static const std::string dir = [] {
		const std::string d = "/tmp/zarvo_bench_video_" + std::to_string(getpid());
		std::string cmd = "mkdir -p " + d;
		if (system(cmd.c_str()) != 0) {
			fprintf(stderr, "cannot make %s\n", d.c_str());
		}
		atexit([] {
			std::string rm = "rm -rf /tmp/zarvo_bench_video_" + std::to_string(getpid());
			if (system(rm.c_str()) != 0) {
				fprintf(stderr, "cannot remove the scratch folder\n");
			}
		});
		return d;
	}();
	return dir;
}

// 10 s of 1080p at 25 frames a second with a moving pattern, and 44.1 kHz stereo.
std::string make_file(const char *p_name, const char *p_codecs) {
	const std::string path = scratch() + "/" + p_name;
	FILE *f = fopen(path.c_str(), "rb");
	if (f) {
		fclose(f);
		return path;
	}
	const std::string cmd = std::string("/usr/bin/ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 ") +
			"-f lavfi -i sine=frequency=440:sample_rate=44100:duration=10 -map 0:v -map 1:a -ac 2 -pix_fmt yuv420p " + p_codecs +
			" '" + path + "'";
	if (system(cmd.c_str()) != 0) {
		fprintf(stderr, "ffmpeg failed: %s\n", cmd.c_str());
	}
	return path;
}

const std::string &theora_file() {
	static const std::string path = make_file("video.ogv", "-c:v libtheora -q:v 6 -c:a libvorbis");
	return path;
}

const std::string &vp9_file() {
	static const std::string path = make_file("video.webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 4M -c:a libvorbis");
	return path;
}

void register_classes() {
	static bool done = false;
	if (done) {
		return;
	}
	done = true;
	StringName::setup();
	CoreNameTable::create();
	SceneStringNames::create();
	PoolAllocationTable::create();
	ClassDB::register_class<Object>();
	ClassDB::register_virtual_class<Texture>();
	ClassDB::register_class<ImageTexture>();
	ClassDB::register_virtual_class<VideoStream>();
	ClassDB::register_virtual_class<VideoStreamPlayback>();
	ClassDB::register_class<VideoStreamTheora>();
	ClassDB::register_virtual_class<VideoStreamPlaybackTheora>();
	ClassDB::register_class<VideoStreamWebm>();
	ClassDB::register_virtual_class<VideoStreamPlaybackWebm>();
}

struct Planes {
	int w = 1920, h = 1080;
	std::vector<uint8_t> y, u, v;
	Planes() :
			y(size_t(1920) * 1080), u(size_t(960) * 540), v(u.size()) {
		unsigned s = 1;
		for (uint8_t &b : y) {
			s = s * 1103515245u + 12345u;
			b = uint8_t(s >> 24);
		}
		for (size_t i = 0; i < u.size(); i++) {
			u[i] = uint8_t(i * 7);
			v[i] = uint8_t(i * 13);
		}
	}
};

const int FRAMES = 100;

void BM_ConvertEngine(benchmark::State &p_state) {
	Planes p;
	std::vector<uint8_t> out(size_t(p.w) * p.h * 4);
	for (auto _ : p_state) {
		const double t0 = process_cpu_seconds();
		for (int i = 0; i < FRAMES; i++) {
			yuv420_to_rgba8(out.data(), p.y.data(), p.u.data(), p.v.data(), p.w, p.h, p.w, p.w / 2, p.w * 4);
		}
		benchmark::DoNotOptimize(out.data());
		p_state.SetIterationTime(process_cpu_seconds() - t0);
	}
}

void BM_ConvertLibyuvI420ToABGR(benchmark::State &p_state) {
	Planes p;
	std::vector<uint8_t> out(size_t(p.w) * p.h * 4);
	for (auto _ : p_state) {
		const double t0 = process_cpu_seconds();
		for (int i = 0; i < FRAMES; i++) {
			libyuv::I420ToABGR(p.y.data(), p.w, p.u.data(), p.w / 2, p.v.data(), p.w / 2, out.data(), p.w * 4, p.w, p.h);
		}
		benchmark::DoNotOptimize(out.data());
		p_state.SetIterationTime(process_cpu_seconds() - t0);
	}
}

int sink_take(void *, const float *, int p_frames) {
	return p_frames;
}

// Plays a file to its end at 25 updates a second, taking all its audio.
void play_through(const Ref<VideoStream> &p_stream) {
	Ref<VideoStreamPlayback> playback = p_stream->instance_playback();
	if (playback.is_null()) {
		return;
	}
	playback->set_mix_callback(sink_take, nullptr);
	playback->play();
	for (int i = 0; i < 100000 && playback->is_playing(); i++) {
		playback->update(0.04f);
	}
}

void BM_TheoraPlayEngine(benchmark::State &p_state) {
	register_classes();
	Ref<VideoStreamTheora> stream;
	stream.create_new();
	stream->set_file(String::utf8(theora_file().c_str()));
	for (auto _ : p_state) {
		const double t0 = process_cpu_seconds();
		play_through(stream);
		p_state.SetIterationTime(process_cpu_seconds() - t0);
	}
}

void run_child(benchmark::State &p_state, const std::string &p_command) {
	for (auto _ : p_state) {
		const double t0 = children_cpu_seconds();
		if (system(p_command.c_str()) != 0) {
			p_state.SkipWithError("the reference failed");
			break;
		}
		p_state.SetIterationTime(children_cpu_seconds() - t0);
	}
}

void BM_TheoraFfmpegNull(benchmark::State &p_state) {
	run_child(p_state, "/usr/bin/ffmpeg -v error -threads 1 -i '" + theora_file() + "' -f null - > /dev/null 2>&1");
}

void BM_Vp9PlayEngine(benchmark::State &p_state) {
	register_classes();
	Ref<VideoStreamWebm> stream;
	stream.create_new();
	stream->set_file(String::utf8(vp9_file().c_str()));
	for (auto _ : p_state) {
		const double t0 = process_cpu_seconds();
		play_through(stream);
		p_state.SetIterationTime(process_cpu_seconds() - t0);
	}
}

// Every packet of the video track through vpx_codec_decode, each picture fetched, on
// one decoding thread; with p_state.range(0) set, each picture is also converted to
// RGBA, as a player must (a fairer reference beside the plain loop).
void BM_Vp9LibvpxLoop(benchmark::State &p_state) {
	register_classes();
	const bool convert = p_state.range(0) != 0;
	std::vector<uint8_t> rgba;
	const String path = String::utf8(vp9_file().c_str());
	for (auto _ : p_state) {
		const double t0 = process_cpu_seconds();
		WebmContainerReader container(new MkvReader(path), 0, 0);
		vpx_codec_ctx_t ctx;
		vpx_codec_dec_cfg_t cfg = {};
		cfg.threads = 1;
		if (vpx_codec_dec_init(&ctx, vpx_codec_vp9_dx(), &cfg, 0) != VPX_CODEC_OK) {
			p_state.SkipWithError("libvpx refused");
			break;
		}
		WebmPacket packet;
		while (container.read_packet(&packet, nullptr)) {
			vpx_codec_decode(&ctx, packet.buffer, unsigned(packet.size), nullptr, 0);
			vpx_codec_iter_t it = nullptr;
			while (vpx_image_t *img = vpx_codec_get_frame(&ctx, &it)) {
				benchmark::DoNotOptimize(img->planes[0]);
				if (convert) {
					rgba.resize(size_t(img->d_w) * img->d_h * 4);
					yuv420_to_rgba8(rgba.data(), img->planes[0], img->planes[1], img->planes[2], int(img->d_w), int(img->d_h),
							img->stride[0], img->stride[1], int(img->d_w) * 4);
				}
			}
		}
		vpx_codec_destroy(&ctx);
		p_state.SetIterationTime(process_cpu_seconds() - t0);
	}
}

} // namespace

BENCHMARK(BM_ConvertEngine)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertLibyuvI420ToABGR)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TheoraPlayEngine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TheoraFfmpegNull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Vp9PlayEngine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Vp9LibvpxLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1);
