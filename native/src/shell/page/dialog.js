// Native message boxes behind the page's alert and confirm. An alert does not wait for the
// box; a confirmation is a promise of true exactly when the user chose OK.
(() => {
  'use strict';
  const shell = window.__HARROWMERE_INTERNALS__;
  if (!shell) return;
  const message = (args) => shell.invoke('shell:dialog.message', args);

  window.alert = function alert(text) {
    message({ message: arguments.length ? String(text) : '', buttons: 'Ok' }).catch((error) => console.error(error));
  };

  window.confirm = function confirm(text) {
    return message({ message: arguments.length ? String(text) : '', buttons: 'OkCancel' }).then(
      (answer) => answer === 'Ok',
      (error) => {
        console.error(error);
        return false;
      },
    );
  };
})();
