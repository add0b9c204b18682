#include "core/math/math_text.h"

#include <cstdio>
#include <cstring>

#include "core/ustring.h"

String math_real_text(double p_value) {
	// "%lf" of the largest double needs 317 characters; a buffer of that size can never
	// cut a number short, whatever value a caller passes.
	char buf[512];
	int len = snprintf(buf, sizeof(buf), "%lf", p_value);
	if (len < 0) {
		return String();
	}
	if (len >= int(sizeof(buf))) {
		len = int(sizeof(buf)) - 1;
	}
	buf[len] = 0;

	if (strchr(buf, '.')) {
		for (int i = len - 1; i > 0; i--) {
			if (buf[i] == '0') {
				buf[i] = 0;
			} else if (buf[i] == '.') {
				buf[i] = 0;
				break;
			} else {
				break;
			}
		}
	}
	return String(buf);
}
