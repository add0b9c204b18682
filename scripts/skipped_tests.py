#!/usr/bin/env python3
"""Lists every test that skipped in the given ctest logs, with its reason, and fails when
one skipped for anything but the two reasons a test may have: running as the superuser
(permissions that do not bind root), or, in a sanitizer build (a log given after
--sanitize), a behaviour the sanitizers keep from being observed. A missing tool is not
a reason: the scripts install what the tests need.

usage: skipped_tests.py [LOG ...] [--sanitize LOG ...]
The logs are ctest's Testing/Temporary/LastTest.log; a missing log is reported.
"""
import re
import sys

ROOT_WORDS = re.compile(r'\b(superuser|root)\b', re.I)
SANITIZER_WORDS = re.compile(r'\bsanitizer', re.I)


def skipped(p_log):
	"""(test name, reason) for every test whose output says it skipped."""
	result = []
	name = None
	output = []
	with open(p_log, errors='replace') as f:
		for line in f:
			m = re.match(r'^\d+/\d+ Test: (.*)$', line)
			if m:
				name = m.group(1).strip()
				output = []
				continue
			if name is None:
				continue
			if line.startswith('<end of output>'):
				text = ''.join(output)
				if '[  SKIPPED ]' in text:
					reason = re.search(r': Skipped\n(.*?)\[  SKIPPED \]', text, re.S)
					result.append((name, reason.group(1).strip() if reason else ''))
				name = None
				continue
			output.append(line)
	return result


def main(p_args):
	sanitize = False
	bad = 0
	unread = 0
	listed = []
	for arg in p_args:
		if arg == '--sanitize':
			sanitize = True
			continue
		try:
			entries = skipped(arg)
		except OSError as e:
			print('skipped_tests: cannot read %s: %s' % (arg, e.strerror))
			unread += 1
			continue
		for name, reason in entries:
			allowed = bool(ROOT_WORDS.search(reason)) or (sanitize and bool(SANITIZER_WORDS.search(reason)))
			listed.append('%s %s%s: %s' % ('   ' if allowed else 'BAD', name, ' (sanitizer build)' if sanitize else '',
					reason or '(no reason given)'))
			bad += 0 if allowed else 1
	print('Skipped tests: %d' % len(listed))
	for line in listed:
		print('  ' + line)
	if bad:
		print('%d skip(s) for a reason other than running as root or a sanitizer build that cannot see the behaviour' % bad)
	if unread:
		print('%d log(s) could not be read: their tests did not run' % unread)
	return 1 if bad or unread else 0


if __name__ == '__main__':
	sys.exit(main(sys.argv[1:]))
