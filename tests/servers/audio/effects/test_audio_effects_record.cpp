// The record effect (its writer thread, the sample it builds, the IMA encoder checked
// against Python's audioop) and the stream generator's ring and resampled playback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <atomic>
#include <thread>

#include <unistd.h>

#include "core/os/os.h"
#include "scene/resources/audio_stream_sample.h"
#include "servers/audio/effects/audio_effect_record.h"
#include "servers/audio/effects/audio_stream_generator.h"
#include "tests/servers/audio/effects/effect_test_support.h"
#include "tests/test_utils.h"

namespace {

class AudioEffectRecordTest : public AudioEffectChainFixture {
protected:
	// Records p_signal through Master and waits until the writer has stopped.
	Ref<AudioEffectRecord> record(const std::vector<AudioFrame> &p_signal, int p_format) {
		Ref<AudioEffectRecord> rec;
		rec.create_new();
		rec->set_format(p_format);
		chain(rec);
		rec->set_recording_active(true);
		run(p_signal);
		rec->set_recording_active(false);
		// The writer polls every 500 us; it ends after its last drain.
		std::this_thread::sleep_for(std::chrono::milliseconds(30));
		return rec;
	}

	static Ref<AudioStreamSample> sample_of(const Ref<AudioEffectRecord> &p_rec) {
		Ref<AudioStream> s = p_rec->get_recording();
		return Ref<AudioStreamSample>(Object::cast_to<AudioStreamSample>(s.ptr()));
	}

	static std::vector<uint8_t> bytes(const PoolByteArray &p_data) {
		std::vector<uint8_t> out(size_t(p_data.size()));
		PoolByteArray::Read r = p_data.read();
		for (int i = 0; i < p_data.size(); i++) {
			out[size_t(i)] = r[i];
		}
		return out;
	}
};

class AudioStreamGeneratorTest : public AudioServerFixture {
protected:
	Ref<AudioStreamGenerator> generator;
	Ref<AudioStreamGeneratorPlayback> playback;

	void SetUp() override {
		AudioServerFixture::SetUp();
		generator.create_new();
		playback = generator->instance_playback();
	}
};

} // namespace

TEST_F(AudioEffectRecordTest, SixteenBitRecordingOfTheBus) {
	std::vector<AudioFrame> signal(44100);
	for (size_t i = 0; i < signal.size(); i++) {
		signal[i] = AudioFrame(float(i % 100) / 100.0f, -0.5f);
	}
	Ref<AudioEffectRecord> rec = record(signal, 1);
	EXPECT_FALSE(rec->is_recording_active());
	Ref<AudioStreamSample> sample = sample_of(rec);
	ASSERT_TRUE(sample.is_valid());
	EXPECT_EQ(sample->get_format(), AudioStreamSample::FORMAT_16_BITS);
	EXPECT_EQ(sample->get_mix_rate(), 44100);
	EXPECT_TRUE(sample->is_stereo());
	EXPECT_EQ(sample->get_loop_mode(), AudioStreamSample::LOOP_DISABLED);
	const std::vector<uint8_t> data = bytes(sample->get_data());
	// Whole blocks are recorded: the signal, then the silence of its last block.
	ASSERT_GE(data.size(), 176400u);
	for (size_t i = 0; i < signal.size(); i += 997) {
		const int16_t l = int16_t(data[4 * i] | (data[4 * i + 1] << 8));
		const int16_t r = int16_t(data[4 * i + 2] | (data[4 * i + 3] << 8));
		EXPECT_EQ(l, int16_t(signal[i].l * 32768.0f)) << i;
		EXPECT_EQ(r, -16384) << i;
	}
	// Two calls give two separate samples of the same recording.
	Ref<AudioStreamSample> again = sample_of(rec);
	EXPECT_NE(again.ptr(), sample.ptr());
	EXPECT_EQ(bytes(again->get_data()), data);

	// Saved as WAV it reads back as a stereo 16-bit file (Python's wave module).
	const std::string path = "/tmp/zarvo_record_test_" + std::to_string(getpid()) + ".wav";
	ASSERT_EQ(sample->save_to_wav(String::utf8(path.c_str())), OK);
	const std::string cmd = "python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); "
							"print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\" " +
			path + " > " + path + ".txt 2>&1";
	if (std::system(cmd.c_str()) == 0) {
		std::ifstream f(path + ".txt");
		std::string line;
		std::getline(f, line);
		EXPECT_EQ(line, "2 2 44100 " + std::to_string(data.size() / 4));
	}
	std::remove(path.c_str());
	std::remove((path + ".txt").c_str());
}

TEST_F(AudioEffectRecordTest, EightBitAndSixteenBitConversions) {
	const float values[] = { 1.0f, -1.0f, 0.5f, -0.3f, 2.0f, -2.0f };
	const int8_t eight[] = { 127, -128, 64, -38, 127, -128 };
	const int16_t sixteen[] = { 32767, -32768, 16384, -9830, 32767, -32768 };
	std::vector<AudioFrame> signal(3);
	for (int i = 0; i < 3; i++) {
		signal[size_t(i)] = AudioFrame(values[2 * i], values[2 * i + 1]);
	}
	Ref<AudioEffectRecord> rec = record(signal, 0);
	std::vector<uint8_t> data = bytes(sample_of(rec)->get_data());
	ASSERT_GE(data.size(), 6u);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(int8_t(data[size_t(i)]), eight[i]) << i;
	}
	rec->set_format(1);
	data = bytes(sample_of(rec)->get_data());
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(int16_t(data[size_t(2 * i)] | (data[size_t(2 * i + 1)] << 8)), sixteen[i]) << i;
	}
	// An unknown format: reported, a sample without data.
	rec->set_format(3);
	ReportCapture reports;
	Ref<AudioStream> odd = rec->get_recording();
	ASSERT_TRUE(odd.is_valid());
	EXPECT_TRUE(reports.has_condition("Format not implemented."));
}

TEST_F(AudioEffectRecordTest, ImaAdpcmMatchesTheStandardEncoder) {
	// One channel against audioop.lin2adpcm, whose nibble order is high first.
	std::vector<float> channel(101);
	std::string samples;
	for (size_t i = 0; i < channel.size(); i++) {
		channel[i] = float(std::sin(double(i) * 0.3)) * 0.7f;
		samples += (i ? "," : "") + std::to_string(int(double(channel[i]) * 32767.0));
	}
	const PoolByteArray encoded = AudioEffectRecord::encode_ima_adpcm(channel);
	ASSERT_EQ(encoded.size(), 51 + 4);
	const std::vector<uint8_t> ours = bytes(encoded);
	EXPECT_EQ(ours[0] | ours[1] | ours[2] | ours[3], 0);

	const std::string path = "/tmp/zarvo_ima_test_" + std::to_string(getpid()) + ".txt";
	const std::string cmd = "python3 -W ignore -c \"import audioop,array; s=array.array('h',[" + samples +
			",0]).tobytes(); print(audioop.lin2adpcm(s,2,None)[0].hex())\" > " + path + " 2>/dev/null";
	if (std::system(cmd.c_str()) != 0) {
		GTEST_SKIP() << "python3 has no audioop module";
	}
	std::ifstream f(path);
	std::string hex;
	std::getline(f, hex);
	std::remove(path.c_str());
	ASSERT_EQ(hex.size(), 102u);
	for (size_t i = 0; i < 51; i++) {
		const unsigned theirs = unsigned(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
		const unsigned swapped = ((theirs & 0x0f) << 4) | (theirs >> 4);
		ASSERT_EQ(ours[4 + i], swapped) << i;
	}

	// A recording of one frame: each channel pads to two samples, 5 bytes; interleaved.
	Ref<AudioEffectRecord> rec = record(std::vector<AudioFrame>(1, AudioFrame(0.5f, -0.5f)), 2);
	const std::vector<uint8_t> data = bytes(sample_of(rec)->get_data());
	ASSERT_GE(data.size(), 10u);
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(data[size_t(i)], 0) << i;
	}
}

TEST_F(AudioEffectRecordTest, ErrorsWithoutInstanceOrRecording) {
	Ref<AudioEffectRecord> rec;
	rec.create_new();
	ReportCapture reports;
	rec->set_recording_active(true);
	EXPECT_FALSE(rec->is_recording_active());
	EXPECT_TRUE(rec->get_recording().is_null());
	ASSERT_EQ(reports.count(), 2u);
	EXPECT_EQ(reports.reports[0].condition, "Recording should not be set as active before Zarvo has initialized.");
	EXPECT_EQ(reports.reports[0].kind, ERR_KIND_WARNING);
	EXPECT_EQ(reports.reports[1].condition, "Condition \"current_instance.is_null()\" is true. Returned: nullptr");

	// On a bus but nothing recorded.
	chain(rec);
	EXPECT_TRUE(rec->get_recording().is_null());
	EXPECT_EQ(reports.last().condition, "Condition \"current_instance->recording_data.size() == 0\" is true. Returned: nullptr");

	// A bus rebuild ends the recording.
	rec->set_recording_active(true);
	EXPECT_TRUE(rec->is_recording_active());
	driver.run_steps(2);
	Ref<AudioEffectCapture> other;
	other.create_new();
	server->add_bus_effect(0, other);
	EXPECT_FALSE(rec->is_recording_active());
	EXPECT_TRUE(rec->get_recording().is_null());
	// Recording and dropping the effect while its writer runs leaves nothing behind.
	rec->set_recording_active(true);
	driver.run_steps(1);
}

TEST_F(AudioEffectRecordTest, WriterKeepsUpWhileScriptsReadTheRecording) {
	Ref<AudioEffectRecord> rec;
	rec.create_new();
	chain(rec);
	rec->set_recording_active(true);
	feeder.signal = std::vector<AudioFrame>(400 * 1024, AudioFrame(0.25f, 0.25f));
	feeder.position = 0;
	// 100 blocks fit in the ring (131,072 frames) even if the writer sleeps throughout.
	for (int i = 0; i < 100; i++) {
		driver.run_steps(1);
		capture_in->clear_buffer();
		capture_out->clear_buffer();
		if (i % 20 == 0) {
			Ref<AudioStream> s = rec->get_recording(); // consistent copies while appending
			(void)s;
		}
	}
	rec->set_recording_active(false);
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	Ref<AudioStreamSample> sample = sample_of(rec);
	ASSERT_TRUE(sample.is_valid());
	EXPECT_EQ(sample->get_data().size(), 100 * 1024 * 4);
	Ref<AudioEffectRecordInstance> ins = server->get_bus_effect_instance(0, 1);
	ASSERT_TRUE(ins.is_valid());
	EXPECT_EQ(ins->get_lost_frames(), 0u);
}

TEST_F(AudioEffectRecordTest, OverrunSkipsTheLostFramesAndWarnsOnce) {
	Ref<AudioEffectRecord> rec;
	rec.create_new();
	chain(rec);
	ReportCapture reports;
	rec->set_recording_active(true);
	Ref<AudioEffectRecordInstance> ins = server->get_bus_effect_instance(0, 1);
	ASSERT_TRUE(ins.is_valid());
	// Blocks pushed straight in, much faster than real time: three times the ring.
	std::vector<AudioFrame> block(1024, AudioFrame(0.5f, 0.5f)), dst(1024);
	for (int i = 0; i < 400; i++) {
		ins->process(block.data(), dst.data(), 1024);
	}
	rec->set_recording_active(false);
	// The writer's last drain ends on its own time: waited for (a slow machine may take
	// longer than a fixed pause), up to five seconds.
	Ref<AudioStreamSample> sample;
	int64_t frames = 0;
	for (int wait = 0; wait < 500; wait++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		sample = sample_of(rec);
		ASSERT_TRUE(sample.is_valid());
		frames = sample->get_data().size() / 4;
		if (int64_t(ins->get_lost_frames()) + frames == 400 * 1024) {
			break;
		}
	}
	EXPECT_EQ(int64_t(ins->get_lost_frames()) + frames, 400 * 1024);
	if (ins->get_lost_frames() > 0) {
		int warnings = 0;
		for (const auto &r : reports.reports) {
			warnings += r.condition == "The recording fell behind the mix; frames were lost.";
		}
		EXPECT_EQ(warnings, 1);
	}
}

// ---- Stream generator ----

TEST_F(AudioStreamGeneratorTest, RingRoomAndPushes) {
	EXPECT_EQ(generator->get_stream_name(), "UserFeed");
	EXPECT_EQ(generator->get_length(), 0.0f);
	EXPECT_EQ(playback->get_frames_available(), 32767);
	for (int i = 0; i < 32767; i++) {
		ASSERT_TRUE(playback->push_frame(Vector2(0.1f, 0.2f)));
	}
	EXPECT_FALSE(playback->push_frame(Vector2()));
	EXPECT_EQ(playback->get_frames_available(), 0);
	playback->clear_buffer();
	EXPECT_EQ(playback->get_frames_available(), 32767);

	// 10 frames with room for 9: refused whole.
	generator->set_buffer_length(0.0002f); // 8 frames wanted: capacity 16, room 15
	Ref<AudioStreamGeneratorPlayback> small = generator->instance_playback();
	EXPECT_EQ(small->get_frames_available(), 15);
	PoolVector2Array six;
	six.resize(6);
	EXPECT_TRUE(small->push_buffer(six));
	PoolVector2Array ten;
	ten.resize(10);
	EXPECT_FALSE(small->push_buffer(ten));
	EXPECT_EQ(small->get_frames_available(), 9);
	EXPECT_TRUE(small->can_push_buffer(9));
	EXPECT_FALSE(small->can_push_buffer(10));
	EXPECT_TRUE(small->push_buffer(PoolVector2Array()));

	// The ring is capped at the hints' maxima whatever is stored; a rate that is not a
	// number leaves one slot.
	generator->set_mix_rate(1e9f);
	generator->set_buffer_length(1e9f);
	EXPECT_EQ(Ref<AudioStreamGeneratorPlayback>(generator->instance_playback())->get_frames_available(), 2097151);
	generator->set_mix_rate(NAN);
	EXPECT_EQ(Ref<AudioStreamGeneratorPlayback>(generator->instance_playback())->get_frames_available(), 0);
}

TEST_F(AudioStreamGeneratorTest, MixingDrainsChunksAndCountsSkips) {
	for (int i = 0; i < 1024; i++) {
		ASSERT_TRUE(playback->push_frame(Vector2(float(i), -float(i))));
	}
	playback->start(0.0f);
	// Priming took 256 frames; the skips from it do not count.
	EXPECT_EQ(playback->get_frames_available(), 32767 - 768);
	EXPECT_EQ(playback->get_skips(), 0);
	std::vector<AudioFrame> out(1024);
	playback->mix(out.data(), 1.0f, 1024);
	// Four chunks of 256 at equal rates: the ring ran dry on the fourth.
	EXPECT_EQ(playback->get_frames_available(), 32767);
	EXPECT_EQ(playback->get_skips(), 1);
	EXPECT_FLOAT_EQ(playback->get_playback_position(), 1024.0f / 44100.0f);
	// Starved: one skip per chunk.
	playback->mix(out.data(), 1.0f, 1024);
	EXPECT_EQ(playback->get_skips(), 5);
	// Past the four frames of history from the last chunk, silence.
	for (size_t i = 8; i < out.size(); i++) {
		ASSERT_TRUE(out[i] == AudioFrame()) << i;
	}

	ReportCapture reports;
	playback->clear_buffer();
	EXPECT_EQ(reports.last().condition, "Condition \"active\" is true.");
	playback->stop();
	playback->clear_buffer();
	EXPECT_EQ(playback->get_playback_position(), 0.0f);

	// Rates that are not finite or not positive give a zero step: silence, bounded.
	generator->set_mix_rate(-5.0f);
	playback->start(0.0f);
	playback->mix(out.data(), 1.0f, 1024);
	generator->set_mix_rate(INFINITY);
	playback->mix(out.data(), 1.0f, 1024);
}

TEST_F(AudioStreamGeneratorTest, PushesFromAnotherThreadWhileMixing) {
	playback->start(0.0f);
	std::atomic<bool> done{ false };
	std::thread producer([&]() {
		float v = 0.0f;
		while (!done.load()) {
			if (playback->can_push_buffer(64)) {
				PoolVector2Array chunk;
				chunk.resize(64);
				{
					PoolVector2Array::Write w = chunk.write();
					for (int i = 0; i < 64; i++) {
						w[i] = Vector2(v, v);
					}
				}
				playback->push_buffer(chunk);
				v += 1.0f;
			} else {
				std::this_thread::yield();
			}
		}
	});
	std::vector<AudioFrame> out(1024);
	for (int i = 0; i < 300; i++) {
		playback->mix(out.data(), 1.0f, 1024);
	}
	done.store(true);
	producer.join();
	EXPECT_GE(playback->get_skips(), 0);
}

// Stopping while the mix is storing a block: the writer waits for that block before its
// last drain, so every stored frame reaches the recording.
TEST_F(AudioEffectRecordTest, StoppingDuringABlockDrainsThatBlock) {
	Ref<AudioEffectRecord> rec;
	rec.create_new();
	chain(rec);
	for (int round = 0; round < 40; round++) {
		rec->set_recording_active(true);
		Ref<AudioEffectRecordInstance> ins = server->get_bus_effect_instance(0, 1);
		ASSERT_TRUE(ins.is_valid());
		std::atomic<bool> mixing{ true };
		std::thread mixer([&] {
			std::vector<AudioFrame> block(64, AudioFrame(0.25f, 0.25f)), dst(64);
			while (mixing.load()) {
				ins->process(block.data(), dst.data(), 64);
			}
		});
		std::this_thread::sleep_for(std::chrono::microseconds(200 + round * 37));
		rec->set_recording_active(false);
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		mixing.store(false);
		mixer.join();
		// The writer may still be catching up with a mix far faster than real time; a
		// block stored after its last drain would stay behind for good.
		for (int wait = 0; wait < 400 && ins->get_undrained_frames() != 0; wait++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		ASSERT_EQ(ins->get_undrained_frames(), 0u) << "round " << round;
	}
}
