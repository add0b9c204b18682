#!/usr/bin/env python3
"""Fails when two test files share a fixture or suite name.

Two fixture classes of one name in one test executable are one class to the linker:
one file's SetUp silently runs for the other file's tests. A suite name shared by files
mixes their tests in reports. So every fixture class is defined in one file, and every
suite name (TEST, TEST_F, TYPED_TEST, TEST_P, their suites) is used in one file.

Engine classes that tests declare register under their class name: two of one name in
one test executable share one registration, and casts to the second one fail. So every
ZARVO_CLASS name is declared in one file.
"""
import collections
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests')

ENGINE_CLASS = re.compile(r'\bZARVO_CLASS\(\s*(\w+)\s*,')
SUITE = re.compile(r'^\s*(?:TEST|TEST_F|TYPED_TEST|TEST_P|TYPED_TEST_P)\(\s*(\w+)\s*,', re.M)
CLASS = re.compile(r'^\s*(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*(?:public\s+|protected\s+|private\s+)?((?:::)?[\w:]+)', re.M)
GTEST_BASES = {'testing::Test', '::testing::Test', 'testing::TestWithParam', '::testing::TestWithParam', 'testing::Environment',
		'::testing::Environment'}


def strip_comments(p_text):
	p_text = re.sub(r'/\*.*?\*/', '', p_text, flags=re.S)
	return re.sub(r'//[^\n]*', '', p_text)


def main():
	suites = collections.defaultdict(set)
	bases = {}
	defined = collections.defaultdict(set)
	engine_classes = collections.defaultdict(set)
	for root, _, files in os.walk(ROOT):
		for name in files:
			if not name.endswith(('.cpp', '.h')):
				continue
			path = os.path.relpath(os.path.join(root, name), os.path.join(ROOT, '..'))
			with open(os.path.join(root, name), errors='replace') as f:
				text = strip_comments(f.read())
			for m in ENGINE_CLASS.finditer(text):
				engine_classes[m.group(1)].add(path)
			for m in SUITE.finditer(text):
				suites[m.group(1)].add(path)
			for m in CLASS.finditer(text):
				defined[m.group(1)].add(path)
				bases.setdefault(m.group(1), set()).add(m.group(2).split('<')[0])

	def is_fixture(p_name, p_seen=()):
		for base in bases.get(p_name, ()):
			if base in GTEST_BASES or (base not in p_seen and is_fixture(base, p_seen + (p_name,))):
				return True
		return False

	problems = []
	for name, paths in sorted(defined.items()):
		if len(paths) > 1 and is_fixture(name):
			problems.append('fixture %s is defined in %s' % (name, ', '.join(sorted(paths))))
	for name, paths in sorted(suites.items()):
		if len(paths) > 1:
			problems.append('suite %s is used in %s' % (name, ', '.join(sorted(paths))))
	for name, paths in sorted(engine_classes.items()):
		if len(paths) > 1:
			problems.append('engine class %s is declared in %s' % (name, ', '.join(sorted(paths))))
	for line in problems:
		print(line)
	return 1 if problems else 0


if __name__ == '__main__':
	sys.exit(main())
