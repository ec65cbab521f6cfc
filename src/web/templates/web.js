// Only what plain HTML cannot do: show the PIN, keep letters out of it, and take a status as soon as it is picked.
document.querySelectorAll('[data-toggles]').forEach(function (button) {
  button.addEventListener('click', function () {
    var field = document.getElementById(button.getAttribute('data-toggles'));
    var shown = field.type === 'password';
    field.type = shown ? 'text' : 'password';
    button.classList.toggle('shown', shown);
    button.setAttribute('aria-label', shown ? 'Pin verbergen' : 'Pin anzeigen');
  });
});
document.querySelectorAll('[data-digits-only]').forEach(function (field) {
  field.addEventListener('input', function () {
    var digits = field.value.replace(/[^0-9]/g, '');
    if (digits !== field.value) field.value = digits;
  });
});
document.querySelectorAll('[data-submits]').forEach(function (select) {
  select.addEventListener('change', function () { select.form.submit(); });
});
