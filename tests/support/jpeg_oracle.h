/*
 * Encodes PPM bytes to JPEG and decodes JPEG back to raw samples by running command-line tools
 * through the shell. A test checks that both tools exist, builds a picture, encodes it, then
 * compares its own decode with the parsed one by largest sample difference. Each run passes its
 * data through two temporary files, unlinked before it returns. Failures surface as empty vectors
 * or a zero-sized picture.
 */
#ifndef ZARVO_TESTS_JPEG_ORACLE_H
#define ZARVO_TESTS_JPEG_ORACLE_H

// The JPEG tests' outside reference: libjpeg-turbo's cjpeg and djpeg make and read the
// files the decoder is checked against.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace jpeg_oracle {

struct Pnm {
	int width = 0, height = 0, channels = 0;
	std::vector<uint8_t> pixels;
};

inline bool available() {
	return system("command -v cjpeg >/dev/null 2>&1 && command -v djpeg >/dev/null 2>&1") == 0;
}

// A picture with detail in every channel, so that chroma placement errors show.
inline std::vector<uint8_t> picture_ppm(int p_w, int p_h, bool p_flat = false) {
	std::string head = "P6\n" + std::to_string(p_w) + " " + std::to_string(p_h) + "\n255\n";
	std::vector<uint8_t> out(head.begin(), head.end());
	for (int y = 0; y < p_h; y++) {
		for (int x = 0; x < p_w; x++) {
			if (p_flat) {
				out.insert(out.end(), { 128, 128, 128 });
				continue;
			}
			// Sine and cosine swing around 127 by at most 120, so the values stay within 7 to 247
			// and the cast cannot wrap.
			out.push_back(uint8_t(127 + 120 * std::sin(x / 5.0)));
			out.push_back(uint8_t(127 + 100 * std::cos(y / 4.0 + x / 9.0)));
			out.push_back(uint8_t((x * 7 + y * 3) % 256));
		}
	}
	return out;
}

inline std::vector<uint8_t> read_file(const std::string &p_path) {
	std::vector<uint8_t> out;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f) {
		return out;
	}
	int c;
	// The int keeps a 0xFF byte distinct from EOF.
	while ((c = fgetc(f)) != EOF) {
		out.push_back(uint8_t(c));
	}
	fclose(f);
	return out;
}

// Runs "p_command < input > output" on the bytes; empty when the tool fails.
inline std::vector<uint8_t> run(const std::string &p_command, const std::vector<uint8_t> &p_input) {
	char in_path[] = "/tmp/zarvo_jpeg_in_XXXXXX";
	char out_path[] = "/tmp/zarvo_jpeg_out_XXXXXX";
	int in_fd = mkstemp(in_path);
	int out_fd = mkstemp(out_path);
	std::vector<uint8_t> out;
	if (in_fd >= 0 && out_fd >= 0) {
		size_t done = 0;
		// A write may take only part of the buffer, so the loop resumes at done; after an error
		// the size check below keeps the tool from running on truncated input.
		while (done < p_input.size()) {
			ssize_t n = write(in_fd, p_input.data() + done, p_input.size() - done);
			if (n <= 0) {
				break;
			}
			done += size_t(n);
		}
		std::string cmd = p_command + " < " + in_path + " > " + out_path + " 2>/dev/null";
		if (done == p_input.size() && system(cmd.c_str()) == 0) {
			out = read_file(out_path);
		}
	}
	if (in_fd >= 0) {
		close(in_fd);
		unlink(in_path);
	}
	if (out_fd >= 0) {
		close(out_fd);
		unlink(out_path);
	}
	return out;
}

inline std::vector<uint8_t> cjpeg(const std::string &p_options, const std::vector<uint8_t> &p_ppm) {
	return run("cjpeg " + p_options, p_ppm);
}

inline Pnm parse_pnm(const std::vector<uint8_t> &p_bytes) {
	Pnm pnm;
	size_t pos = 0;
	auto token = [&]() {
		std::string t;
		while (pos < p_bytes.size() && isspace(p_bytes[pos])) {
			pos++;
		}
		while (pos < p_bytes.size() && !isspace(p_bytes[pos])) {
			t += char(p_bytes[pos++]);
		}
		return t;
	};
	std::string magic = token();
	if (magic != "P5" && magic != "P6") {
		return pnm;
	}
	pnm.channels = magic == "P5" ? 1 : 3;
	pnm.width = atoi(token().c_str());
	pnm.height = atoi(token().c_str());
	token();
	// Exactly one whitespace byte ends the header. Skipping more would eat samples that happen to
	// equal a space or newline. For "P5\n2 1\n255\n" the samples start at offset 11.
	pos++;
	if (pos <= p_bytes.size()) {
		pnm.pixels.assign(p_bytes.begin() + long(pos), p_bytes.end());
	}
	return pnm;
}

inline Pnm djpeg(const std::string &p_options, const std::vector<uint8_t> &p_jpeg) {
	return parse_pnm(run("djpeg " + p_options, p_jpeg));
}

inline int max_difference(const std::vector<uint8_t> &p_a, const std::vector<uint8_t> &p_b) {
	if (p_a.size() != p_b.size()) {
		// One more than two bytes can differ by, so a size mismatch exceeds any real difference.
		// Two empty buffers give 0.
		return 256;
	}
	int m = 0;
	for (size_t i = 0; i < p_a.size(); i++) {
		m = std::max(m, std::abs(int(p_a[i]) - int(p_b[i])));
	}
	return m;
}

} // namespace jpeg_oracle

#endif // ZARVO_TESTS_JPEG_ORACLE_H
