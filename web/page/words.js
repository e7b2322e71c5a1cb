// The page's own words around the program's screens: where the test cannot run, the consent's
// buttons, the end. Without a text set named, each in Japanese and English, as the page's other
// words are; changed: with one (config.json's or the study's), that set's `page.` lines
// (docs/texts.md), read from the site's texts/NAME.txt, so a study's subjects read its language.
const builtin = {
  'page.agree': '同意して始める / I agree',
  'page.decline': '同意しない / I do not agree',
  'page.declined':
    '同意されなかったため、何も記録していません。このページを閉じてください。/ You did not agree: nothing has been recorded. You may close this page.',
  'page.unknown': 'このリンクは無効です。/ This link is not valid.',
  'page.unreachable':
    "サーバーに接続できません。しばらくしてからもう一度リンクを開いてください。/ The study's server cannot be reached. Please open the link again later.",
  'page.bad_participant': 'このリンクの参加者IDが正しくありません。/ The participant ID in this link is not valid.',
  'page.closed': 'この研究の受付は終了しました。/ This study is closed.',
  'page.used': 'このリンクはすでに使われています。/ This link has already been used.',
  'page.begun':
    'このリンクのテストはすでに始められたため、もう一度始めることはできません。/ The test of this link was begun already; it cannot begin again.',
  'page.sending': '記録を送信しています… / Sending the records…',
  'page.redirect': '移動しています… / Redirecting…',
  'page.code': '完了コード / Completion code:',
  'page.sent': 'すべての記録を送信しました。/ Every record has been sent.',
  'page.over': 'テストは終わりました。/ The test is over.',
  'page.ended': '終了 / Ended',
};
let own = {};

export const words = (key) => own[key] ?? builtin[key];

// The named set's page words (a set that cannot be read, or lacks a key, leaves those built in).
export const useSet = async (name) => {
  own = {};
  if (!name || !/^[A-Za-z0-9_-]+$/.test(name)) return;
  try {
    const answer = await fetch(`texts/${name}.txt`, { cache: 'no-cache' });
    if (!answer.ok) return;
    for (const line of (await answer.text()).replace(/^\uFEFF/, '').split('\n')) {
      const [, key, text] = /^(page\.[a-z_]+) (.*?)\r?$/.exec(line) || [];
      if (key in builtin && text) own[key] = text;
    }
  } catch (e) {
    // the built-in words
  }
};
