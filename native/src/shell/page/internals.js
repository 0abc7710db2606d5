// Injected into the application page before its own scripts. It is the page's only way to
// the native side; the native side answers only messages that carry this launch's key, which
// exists nowhere but in this closure.
(() => {
  'use strict';
  const launchKey = '@LAUNCH_KEY@';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.harrowmere;
  if (!channel || Object.prototype.hasOwnProperty.call(window, '__HARROWMERE_INTERNALS__')) return;
  const post = channel.postMessage.bind(channel);

  const errorText = (error) => String(error && typeof error === 'object' && 'message' in error ? error.message : error);
  // The native text exactly as sent, with the error's kind and the code the text begins with
  // (null for none), so that no caller has to read them out of the text.
  const refusal = (text, kind, code) =>
    Object.assign(new Error(String(text)), { name: 'Refusal', kind: typeof kind === 'string' ? kind : 'other', code: typeof code === 'string' ? code : null });

  // A large reply (a listing of many notes, a drawing) is answered with an id, and its text
  // follows in pieces, each a call of `replyPiece`. They are kept by id until all have come. A
  // list comes cut between its items, each piece a list of its own: each is read as it comes,
  // so that reading overlaps the arrival and the whole text is never put together.
  const largeReplies = new Map();
  function largeReply(id) {
    let reply = largeReplies.get(id);
    if (!reply) {
      reply = { pieces: [], arrived: 0, count: -1, elements: false, failure: null, resolve: null, reject: null };
      largeReplies.set(id, reply);
    }
    return reply;
  }
  function readElements(reply, piece) {
    try {
      const value = JSON.parse(piece);
      if (Array.isArray(value)) return value;
      reply.failure = reply.failure || new Error('A piece of a list is not a list.');
    } catch (error) {
      reply.failure = reply.failure || error;
    }
    return [];
  }
  function completeIfWhole(id, reply) {
    if (reply.resolve === null || reply.arrived < reply.count) return;
    largeReplies.delete(id);
    if (!reply.elements) reply.resolve(reply.pieces.join(''));
    else if (reply.failure) reply.reject(reply.failure);
    else reply.resolve([].concat(...reply.pieces));
  }
  function replyPiece(id, index, piece) {
    const key = String(id);
    const reply = largeReply(key);
    const at = Number(index);
    if (!Number.isInteger(at) || at < 0 || reply.pieces[at] !== undefined) return;
    reply.pieces[at] = reply.elements ? readElements(reply, String(piece)) : String(piece);
    reply.arrived += 1;
    completeIfWhole(key, reply);
  }
  // `elements`: each piece is a list of the reply's items; the reply is their list.
  function readLargeReply(id, count, elements) {
    return new Promise((resolve, reject) => {
      if (!Number.isInteger(count) || count < 0) {
        largeReplies.delete(id);
        reject(new Error('The reply did not say how many pieces it has.'));
        return;
      }
      const reply = largeReply(id);
      reply.count = count;
      if (elements && !reply.elements) {
        reply.elements = true;
        // Pieces that came before the answer said what they are.
        reply.pieces = reply.pieces.map((piece) => readElements(reply, piece));
      }
      reply.resolve = resolve;
      reply.reject = reject;
      completeIfWhole(id, reply);
    });
  }

  // Resolves with the parsed reply; rejects with a refusal.
  function invoke(cmd, args, options) {
    void options;
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(refusal(errorText(error), 'invalid-input'));
    }
    if (text === undefined) text = 'null';
    return post({ key: launchKey, cmd: String(cmd), args: text }).then(
      (reply) => {
        if (!reply || reply.ok !== true) throw refusal(reply && 'body' in reply ? reply.body : reply, reply && reply.kind, reply && reply.code);
        const elements = typeof reply.bodyId === 'string' && reply.bodyElements === true;
        const body = typeof reply.bodyId === 'string' ? readLargeReply(reply.bodyId, Number(reply.bodyPieces), elements) : reply.body;
        return Promise.resolve(body).then(
          (text) => {
            // A large reply that is one string comes as the string itself; a list, read already.
            if (reply.bodyIsText === true || elements) return text;
            try {
              return JSON.parse(text);
            } catch (error) {
              throw refusal(errorText(error), 'invalid-data');
            }
          },
          (error) => {
            throw refusal(errorText(error), 'invalid-data');
          },
        );
      },
      (error) => {
        throw refusal(errorText(error));
      },
    );
  }

  // Handlers are kept here; the native side only learns which ids want which event.
  const listeners = new Map();
  let nextListenerId = 1;

  function listen(event, handler) {
    const name = String(event);
    const id = nextListenerId++;
    listeners.set(id, { event: name, handler });
    return invoke('shell:event.listen', { event: name, id }).then(
      () => id,
      (error) => {
        listeners.delete(id);
        throw error;
      },
    );
  }

  function unlisten(event, id) {
    listeners.delete(id);
    return invoke('shell:event.unlisten', { event: String(event), id }).then(() => undefined);
  }

  function deliver(event, id, payloadText) {
    const listener = listeners.get(id);
    if (!listener || listener.event !== event) return;
    listener.handler({ event, id, payload: JSON.parse(payloadText) });
  }

  let closeHandler = null;

  function setCloseHandler(fn) {
    closeHandler = typeof fn === 'function' ? fn : null;
  }

  // Called by the native side when the window is asked to close ('ask') or the program must end
  // ('end'). Answers whether the window may close now; the page's handler bounds its own wait
  // for saving (the native side keeps a limit of its own as well). A handler that fails leaves
  // the window open when the user can still be asked: closing could drop what it held.
  async function beforeClose(mode) {
    const closing = mode === 'end' ? 'end' : 'ask';
    if (!closeHandler) return true;
    try {
      return (await closeHandler(closing)) !== false;
    } catch (error) {
      console.error('Saving before closing failed:', error);
      return closing === 'end';
    }
  }

  function download(fileName, mimeType, text) {
    return invoke('shell:download.save', { fileName: String(fileName), mimeType: String(mimeType), text: String(text) });
  }

  // The disks this shell runs on tell "a.md" and "A.md" apart: the page must too.
  const caseSensitivePaths = true;

  const fixed = (value) => ({ value, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(
    window,
    '__HARROWMERE_INTERNALS__',
    fixed(Object.freeze({ invoke, listen, unlisten, setCloseHandler, download, caseSensitivePaths })),
  );
  Object.defineProperty(window, '__HARROWMERE_SHELL_HOOKS__', fixed(Object.freeze({ deliver, beforeClose, replyPiece })));
})();
