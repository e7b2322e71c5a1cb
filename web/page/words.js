// The page's own words around the program's screens: where the test cannot run, the consent's
// buttons, the end. Each in Japanese and English, as the page's other words are, unless the run's
// text set gives its own (its `page.` lines, read by useWords).
const builtin = {
  'end.over': 'テストは終わりました。/ The test is over.',
  'end.ended': '終了 / Ended',
  'consent.agree': '同意して始める / I agree',
  'consent.decline': '同意しない / I do not agree',
  'consent.declined': '同意されなかったので、何も記録していません。このページを閉じてください。/ You did not agree: nothing has been recorded. You may close this page.',
  'study.unknown': 'このリンクは無効です。/ This link is not valid.',
  'study.unreachable': 'サーバーに接続できません。しばらくしてからもう一度開いてください。/ The study\'s server cannot be reached. Please open the link again later.',
  'study.bad_participant': 'このリンクの参加者IDが正しくありません。/ The participant ID in this link is not valid.',
  'study.closed': 'この研究の受付は終了しました。/ This study is closed.',
  'study.used': 'このリンクはすでに使われています。/ This link has already been used.',
  'study.begun': 'このリンクのテストはすでに始められたため、もう一度始めることはできません。/ The test of this link was begun already; it cannot begin again.',
  'study.sending': '記録を送信しています… / Sending the records…',
  'study.redirect': '移動しています… / Redirecting…',
  'study.code': '完了コード / Completion code:',
  'study.sent': 'すべての記録を送信しました。/ Every record has been sent.',
};
let own = {};

export const words = (key) => own[key] ?? builtin[key];
export const useWords = (set) => {
  own = set;
};
