#ifndef ZARVO_WEBM_CONTAINER_H
#define ZARVO_WEBM_CONTAINER_H

// What a WebM playback is made of: the reader of the container, which picks one
// video and one audio track and hands out their compressed frames in file order, and the
// decoders of those frames (VP8 and VP9 through libvpx, Vorbis through libvorbis, Opus
// through libopus). Plain objects, used from the one thread that runs the playback.

#include <cstdint>
#include <vector>

#include <vorbis/codec.h>
#include <vpx/vpx_decoder.h>
#include <webm/reader.h>

#include "core/ustring.h"

class FileAccess;
struct OpusDecoder;

// Reads the file through the engine's file layer: sequentially for the parser, and at
// given positions for the frames.
class MkvReader : public webm::Reader {
	FileAccess *file = nullptr;
	uint64_t length = 0;

public:
	explicit MkvReader(const String &p_path);
	~MkvReader() override;
	MkvReader(const MkvReader &) = delete;
	MkvReader &operator=(const MkvReader &) = delete;

	bool is_open() const { return file != nullptr; }
	uint64_t get_length() const { return length; }
	// p_length bytes at p_position; false unless all of them came.
	bool read_at(uint64_t p_position, uint64_t p_length, uint8_t *p_buffer);

	webm::Status Read(std::size_t p_count, std::uint8_t *p_buffer, std::uint64_t *r_read) override;
	webm::Status Skip(std::uint64_t p_count, std::uint64_t *r_skipped) override;
	std::uint64_t Position() const override;
};

// One compressed frame. The buffer only grows, so packets are reused.
struct WebmPacket {
	int64_t size = 0;
	int64_t capacity = 0;
	uint8_t *buffer = nullptr;
	double time = 0.0;
	bool key = false;

	WebmPacket() = default;
	~WebmPacket();
	WebmPacket(const WebmPacket &) = delete;
	WebmPacket &operator=(const WebmPacket &) = delete;
};

class WebmContainerReader {
public:
	enum VideoCodec {
		VIDEO_NONE,
		VIDEO_VP8,
		VIDEO_VP9,
	};
	enum AudioCodec {
		AUDIO_NONE,
		AUDIO_VORBIS,
		AUDIO_OPUS,
	};

	struct Track {
		uint64_t number = 0;
		uint64_t type = 0;
		String codec_id;
		bool has_codec_id = false;
		std::vector<uint8_t> codec_private;
		uint64_t pixel_width = 0;
		uint64_t pixel_height = 0;
		double sampling_rate = 8000.0;
		uint64_t channels = 1;
	};

	// Where a frame's bytes are, and what the block around it says.
	struct Frame {
		uint64_t track = 0;
		uint64_t position = 0;
		uint64_t size = 0;
		double time = 0.0; // seconds
		bool key = false;
	};

private:
	MkvReader *reader = nullptr;
	std::vector<Track> tracks;
	std::vector<Frame> frames;
	size_t next_frame = 0;
	double duration_ns = -1.0;
	int video_track = -1;
	int audio_track = -1;
	VideoCodec video_codec = VIDEO_NONE;
	AudioCodec audio_codec = AUDIO_NONE;
	bool open = false;
	bool at_end = false;

	friend class WebmIndexBuilder;

public:
	// Takes the reader, which it deletes.
	WebmContainerReader(MkvReader *p_reader, int p_video_index, int p_audio_index);
	~WebmContainerReader();
	WebmContainerReader(const WebmContainerReader &) = delete;
	WebmContainerReader &operator=(const WebmContainerReader &) = delete;

	bool is_open() const { return open; }
	bool is_at_end() const { return at_end; }
	// Fills one of the packets with the next frame of the wanted tracks (a null packet:
	// that track is not wanted); false at the end or on a read failure.
	bool read_packet(WebmPacket *p_video, WebmPacket *p_audio);

	VideoCodec get_video_codec() const { return video_codec; }
	AudioCodec get_audio_codec() const { return audio_codec; }
	int get_width() const;
	int get_height() const;
	double get_sampling_rate() const;
	int get_channels() const;
	const std::vector<uint8_t> &get_codec_private() const;
	// Seconds; -1e-9 when the file declares no duration.
	double get_length() const { return duration_ns / 1e9; }
	const std::vector<Frame> &get_frames() const { return frames; }
};

// A decoded picture, a view into the decoder's memory valid until the next decode.
struct DecodedPicture {
	int width = 0;
	int height = 0;
	int color_space = 0;
	int chroma_shift_x = 0;
	int chroma_shift_y = 0;
	const uint8_t *planes[3] = { nullptr, nullptr, nullptr };
	int strides[3] = { 0, 0, 0 };
};

class VpxVideoDecoder {
	vpx_codec_ctx_t *context = nullptr;
	vpx_codec_iter_t iterator = nullptr;
	int delayed_frames = 0;
	int last_color_space = 0;

public:
	enum PictureResult {
		PICTURE_NONE,
		PICTURE_UNSUPPORTED,
		PICTURE_OK,
	};

	VpxVideoDecoder(const WebmContainerReader &p_container, int p_thread_count);
	~VpxVideoDecoder();
	VpxVideoDecoder(const VpxVideoDecoder &) = delete;
	VpxVideoDecoder &operator=(const VpxVideoDecoder &) = delete;

	// The processor count held to 1..8.
	static int thread_count_for(int p_processors);

	bool is_open() const { return context != nullptr; }
	int get_delayed_frames() const { return delayed_frames; }
	bool decode(const WebmPacket &p_packet);
	// Tells the decoder no more packets come, so that the pictures it still holds come out.
	bool drain();
	PictureResult get_picture(DecodedPicture &r_picture);
};

// Cuts Vorbis codec private data (the three header packets in Xiph lacing, after a
// first byte of 2) into its three headers; false when it is malformed or its sizes
// reach past the data.
bool split_vorbis_private_data(const uint8_t *p_data, size_t p_size, const uint8_t *r_headers[3], size_t r_lengths[3]);

class WebmAudioDecoder {
	struct VorbisState {
		vorbis_info info;
		vorbis_dsp_state dsp;
		vorbis_block block;
		ogg_packet packet;
		bool dsp_ready = false;
		bool block_ready = false;
	};

	VorbisState *vorbis = nullptr;
	OpusDecoder *opus = nullptr;
	int frames_per_decode = 0;
	int channels = 0;
	// Opus frames still to drop from the start of the stream (the encoder's pre-skip).
	int skip_frames = 0;

	void close_vorbis();
	bool open_vorbis(const WebmContainerReader &p_container);
	int take_vorbis_frames(float *p_output);

public:
	explicit WebmAudioDecoder(const WebmContainerReader &p_container);
	~WebmAudioDecoder();
	WebmAudioDecoder(const WebmAudioDecoder &) = delete;
	WebmAudioDecoder &operator=(const WebmAudioDecoder &) = delete;

	bool is_open() const { return vorbis || opus; }
	int get_frames_per_decode() const { return frames_per_decode; }
	int get_channels() const { return channels; }
	// Decodes one packet into at most frames-per-decode interleaved frames.
	bool decode_to_float(const WebmPacket &p_packet, float *p_output, int *r_frames);
	// Vorbis frames of earlier packets that did not fit into one decode.
	bool has_pending_frames();
	int take_pending_frames(float *p_output);
};

#endif // ZARVO_WEBM_CONTAINER_H
