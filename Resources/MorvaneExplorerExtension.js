// Added to the server's own web interface: an "Open Lumora" button under the lookup results.
// At start-up the extension puts its root, without its first and last slash, in the link below.
$(document).on('pagebeforeshow', '#lookup', function () {
  $('#open-lma').remove();

  var button = $('<a>')
    .attr({ 'data-role': 'button', href: '#', 'data-icon': 'forward', 'data-theme': 'a' })
    .text('Open Lumora')
    .button()
    .click(function (e) {
      e.preventDefault();
      window.open('../${LMA_BASE_URL}/app/index.html');
    });

  var fieldset = $('<fieldset>')
    .attr({ id: 'open-lma', class: 'ui-grid-b' })
    .append($('<div>').addClass('ui-block-a'))
    .append($('<div>').addClass('ui-block-b').append(button));

  fieldset.insertAfter($('#lookup-result'));
});
