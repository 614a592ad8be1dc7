#!/usr/bin/env python3
"""The text-table check on a small tree of its own: the sound tree passes, and each fault alone
makes the check fail with a line that names the file and the key.

Usage: test_check_l10n_tables.py CHECKER
"""
import json
import pathlib
import subprocess
import sys
import tempfile
import unittest

checker = sys.argv.pop(1) if len(sys.argv) > 1 else str(
    pathlib.Path(__file__).with_name("check_l10n_tables.py"))

# A sound tree: four languages, two files each, a reordered placeholder, a plural form, a key
# read in a context, a key naming another desktop's file manager that every language (Simplified
# Chinese too) says in this desktop's words, and a source file using one sentence.
SOUND = {
    "src/resources/l10n/en/a.json": {
        "已复制。": "Copied.",
        "从 {{0}} 收到 {{1}} 项": "{{1}} {{1|item|items}} from {{0}}",
        "收藏": "Saved",
        "action|收藏": "Add to Favorites",
    },
    "src/resources/l10n/en/b.json": {"设置": "Settings", "在 Finder 中显示": "Show in File Manager"},
    "src/resources/l10n/ja/a.json": {
        "已复制。": "コピーしました。",
        "从 {{0}} 收到 {{1}} 项": "{{0}} から {{1}} 件",
        "收藏": "保存済み",
        "action|收藏": "お気に入りに追加",
    },
    "src/resources/l10n/ja/b.json": {"设置": "設定", "在 Finder 中显示": "ファイルマネージャで表示"},
    "src/resources/l10n/zh-Hans/a.json": {
        "已复制。": "已复制。",
        "从 {{0}} 收到 {{1}} 项": "从 {{0}} 收到 {{1}} 项",
        "收藏": "收藏",
    },
    "src/resources/l10n/zh-Hans/b.json": {"设置": "设置", "在 Finder 中显示": "在文件管理器中显示"},
    "src/resources/l10n/zh-Hant/a.json": {
        "已复制。": "已複製。",
        "从 {{0}} 收到 {{1}} 项": "從 {{0}} 收到 {{1}} 項",
        "收藏": "收藏",
    },
    "src/resources/l10n/zh-Hant/b.json": {"设置": "設定", "在 Finder 中显示": "在檔案管理器中顯示"},
    "src/app/page.cpp": '#include "core/localizedtext.h"\nQString title() { return tr8("设置"); }\n',
}


def edited(path, change):
    """A fault: `change` gets a copy of the file's object (or its text) and returns the new one."""
    def apply(files):
        files[path] = change(json.loads(json.dumps(files[path])) if path in files else None)
    return apply


def without(key):
    return lambda table: {k: v for k, v in table.items() if k != key}


def with_entry(key, value):
    return lambda table: {**(table or {}), key: value}


# name, fault, lines the output must hold
FAULTS = [
    ("a key missing from ja",
     edited("src/resources/l10n/ja/b.json", without("设置")),
     ["src/app/page.cpp:2: '设置' is missing from the ja tables"]),
    ("a context key missing from ja",
     edited("src/resources/l10n/ja/a.json", without("action|收藏")),
     ["en/a.json: 'action|收藏' is missing from the ja tables"]),
    ("a zh-Hant value that drops {{0}}",
     edited("src/resources/l10n/zh-Hant/a.json", with_entry("从 {{0}} 收到 {{1}} 项", "從 收到 {{1}} 項")),
     ["zh-Hant/a.json: '从 {{0}} 收到 {{1}} 项' leaves {{0}} out of its value"]),
    ("an en value that adds {{1}}",
     edited("src/resources/l10n/en/a.json", with_entry("已复制。", "Copied {{1}}.")),
     ["en/a.json: '已复制。' has {{1}} in its value but not in its key"]),
    ("a ja plural form of an index the key lacks",
     edited("src/resources/l10n/ja/a.json", with_entry("已复制。", "{{2|件|件}}コピーしました。")),
     ["ja/a.json: '已复制。' has {{2}} in its value but not in its key"]),
    ("a value that is an object",
     edited("src/resources/l10n/ja/b.json", with_entry("设置", {"text": "設定"})),
     ["ja/b.json: value of '设置' is not text"]),
    ("a file that is a list",
     edited("src/resources/l10n/zh-Hant/b.json", lambda _: ["設定"]),
     ["src/resources/l10n/zh-Hant/b.json: not a JSON object",
      "'设置' is missing from the zh-Hant tables"]),
    ("a file that is not JSON",
     edited("src/resources/l10n/en/b.json", lambda _: '{"设置": "Settings",}'),
     ["src/resources/l10n/en/b.json: not JSON"]),
    ("a key written twice in one file with two values",
     edited("src/resources/l10n/ja/b.json", lambda _: '{"设置": "設定", "设置": "環境設定"}'),
     ["ja/b.json: '设置' is written twice with two values"]),
    ("a key in two files of one language with two values",
     edited("src/resources/l10n/zh-Hant/c.json", with_entry("设置", "設置")),
     ["zh-Hant/c.json: '设置' differs from zh-Hant/b.json"]),
    ("Han characters in an English value",
     edited("src/resources/l10n/en/b.json", with_entry("设置", "Settings 设置")),
     ["en/b.json: the English value of '设置' holds Han characters"]),
    ("a zh-Hans value that is not its key",
     edited("src/resources/l10n/zh-Hans/b.json", with_entry("设置", "設定")),
     ["zh-Hans/b.json: the value of '设置' is not the key itself"]),
    ("a zh-Hans value that keeps another desktop's file manager",
     edited("src/resources/l10n/zh-Hans/b.json", with_entry("在 Finder 中显示", "在 Finder 中显示")),
     ["zh-Hans/b.json: the value of '在 Finder 中显示' names 'Finder'"]),
    ("an English value with another desktop's key symbol",
     edited("src/resources/l10n/en/b.json", with_entry("设置", "Settings (⌘,)")),
     ["en/b.json: the value of '设置' names '⌘'"]),
    ("a value that sends the user to another desktop's Services menu",
     edited("src/resources/l10n/zh-Hans/b.json",
            with_entry("在 Finder 中显示", "选中文件后，使用系统服务 → 在文件管理器中显示")),
     ["zh-Hans/b.json: the value of '在 Finder 中显示' names '系统服务'"]),
    ("an English value that calls the send action a service",
     edited("src/resources/l10n/en/b.json",
            with_entry("在 Finder 中显示", "You can also use the “Send to My Devices” service.")),
     ["en/b.json: the value of '在 Finder 中显示' names '” service'"]),
    ("a Japanese value that calls the send action a service",
     edited("src/resources/l10n/ja/b.json",
            with_entry("在 Finder 中显示", "「マイデバイスに送信」サービスも使えます。")),
     ["ja/b.json: the value of '在 Finder 中显示' names '」サービス'"]),
    ("a Chinese value that calls the send action a service",
     edited("src/resources/l10n/zh-Hant/b.json",
            with_entry("在 Finder 中显示", "也可以使用「傳送到我的裝置」服務。")),
     ["zh-Hant/b.json: the value of '在 Finder 中显示' names '」服務'"]),
    ("a context key in a Chinese table",
     edited("src/resources/l10n/zh-Hant/a.json", with_entry("action|收藏", "加入收藏")),
     ["zh-Hant/a.json: 'action|收藏' is read in a context"]),
    ("a sentence in the sources that no table holds",
     edited("src/app/page.cpp", lambda text: text + 'QString note() { return tr8("新的句子"); }\n'),
     [f"src/app/page.cpp:3: '新的句子' is missing from the {language} tables"
      for language in ("en", "ja", "zh-Hans", "zh-Hant")]),
    ("a language without tables",
     lambda files: [files.pop(path) for path in list(files) if "/l10n/ja/" in path],
     ["src/resources/l10n/ja: no tables for ja"]),
]


def run_check(files):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, content in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            text = content if isinstance(content, str) else json.dumps(content, ensure_ascii=False)
            path.write_text(text, encoding="utf-8")
        done = subprocess.run([sys.executable, checker, str(root)], capture_output=True,
                              text=True, encoding="utf-8", check=False)
        return done.returncode, done.stdout + done.stderr


class CheckL10nTables(unittest.TestCase):
    def test_sound_tree_passes(self):
        status, output = run_check(dict(SOUND))
        self.assertEqual(status, 0, output)
        self.assertIn("text tables consistent", output)

    def test_each_fault_fails_naming_file_and_key(self):
        for name, fault, expected in FAULTS:
            with self.subTest(name):
                files = dict(SOUND)
                fault(files)
                status, output = run_check(files)
                self.assertEqual(status, 1, output)
                for line in expected:
                    self.assertIn(line, output)


if __name__ == "__main__":
    unittest.main()
